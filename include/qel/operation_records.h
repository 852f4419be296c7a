#pragma once
// Data records of the component's operations (second argument of QELPerform).
#include <cstddef>
#include <cstdint>

#include "qel/qel_call.h"

#pragma pack(push, 1)

// Tender check: the host's tender IDs.
struct QEL_TENDER_CHECK_DATA {
  uint32_t Count;
  const int32_t* TenderIDs;
};
QEL_CHECK_SIZE(QEL_TENDER_CHECK_DATA, 8);

// Tax filter: host tax IDs in, the same IDs or -1 out.
struct QEL_TAX_FILTER_DATA {
  uint32_t Count;
  const int32_t* TaxIDs;
  int32_t* Output;
};
QEL_CHECK_SIZE(QEL_TAX_FILTER_DATA, 12);

// Shift record of shift opening and closing.
struct QEL_FISCAL_SESSION {
  int32_t Key1;
  int32_t Key2;
  int32_t FiscalSessionID;
  int32_t HostValue1;
  uint8_t IsOpen;
  uint8_t Padding1[3];
  int32_t Cleared1;
  uint8_t HostData1[16];
  uint8_t Cleared2[8];
  uint8_t HostData2[8];
};
static_assert(offsetof(QEL_FISCAL_SESSION, IsOpen) == 16, "shift record IsOpen");
static_assert(offsetof(QEL_FISCAL_SESSION, Cleared1) == 20, "shift record bytes 20-23");
static_assert(offsetof(QEL_FISCAL_SESSION, Cleared2) == 40, "shift record bytes 40-47");
static_assert(sizeof(QEL_FISCAL_SESSION) == 56, "shift record is 56 bytes");

// Shift totals: tender and tax entries, filled in place.
struct QEL_TOTALS_TENDER {
  int32_t TenderID;
  int32_t CashTenderID;
  double Amount;
  double Unavailable[4];
  uint8_t HostData[40];
};
static_assert(sizeof(QEL_TOTALS_TENDER) == 88, "totals tender entry is 88 bytes");
struct QEL_TOTALS_TAX {
  int32_t Input;
  int32_t Value;
  double Amount;
};
static_assert(sizeof(QEL_TOTALS_TAX) == 16, "totals tax entry is 16 bytes");
struct QEL_SHIFT_TOTALS_DATA {
  uint32_t TenderCount;
  QEL_TOTALS_TENDER* Tenders;
  uint32_t TaxCount;
  QEL_TOTALS_TAX* Taxes;
};
QEL_CHECK_OFFSET(QEL_SHIFT_TOTALS_DATA, TaxCount, 8);
QEL_CHECK_SIZE(QEL_SHIFT_TOTALS_DATA, 16);

// Printer attributes.
struct QEL_PRINTER_ATTRIBUTES {
  char TaxpayerID[20];
  char MachineNumber[20];
  char SerialNumber[20];
  uint8_t HostData1[2];
  char DeviceDescription[1025];
  uint8_t HostData2[21];
};
static_assert(offsetof(QEL_PRINTER_ATTRIBUTES, DeviceDescription) == 62, "attributes description");
static_assert(sizeof(QEL_PRINTER_ATTRIBUTES) == 1108, "attributes record is 1108 bytes");

#pragma pack(pop)
