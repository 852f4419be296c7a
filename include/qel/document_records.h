#pragma once
// The host's document record with its item list and items, and the client
// record that GetClientInfoEx fills. Packed; the bytes the wire layout has
// and nobody reads are spelled out as fields. On 64-bit targets each pointer
// takes 8 bytes and everything after it moves by 4.
#include <cstddef>
#include <cstdint>

#include "qel/qel_call.h"
#include "qel/reference_records.h"

#pragma pack(push, 1)

// Document key: the host reads all three parts, the component only DocID.
struct __QEL_DOCUMENT_PK {
  int32_t KeyPart1;
  int32_t DocID;
  int32_t KeyPart3;
};
QEL_CHECK_OFFSET(__QEL_DOCUMENT_PK, DocID, 4);
static_assert(sizeof(__QEL_DOCUMENT_PK) == 12, "document key is 12 bytes on every target");

// Document header.
struct __QEL_DOCUMENT {
  __QEL_DOCUMENT_PK PK;
  int32_t HostRefs12[4];
  char ForeignID[32];
  int32_t HostRefs60[3];
  int32_t DocType;
  uint8_t Reserved76[4];
  double CreateDateTime;
  double FiscalizeDateTime;
  double AnnulDateTime;
  uint8_t Flag104;
  uint8_t Fiscalized;
  uint8_t Annulled;
  uint8_t Flag107;
  uint8_t Reserved108[4];
  double Total;
  int32_t HostRef120;
  int16_t Language124;
  char Text126[129];
  uint8_t Padding255;
  int32_t HostRefs256[2];
  int32_t HostValue264;
  char Text268[100];
  int32_t HostRefs368[3];
  uint8_t Reserved380[4];
};
QEL_CHECK_OFFSET(__QEL_DOCUMENT, HostRefs12, 12);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, ForeignID, 28);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, HostRefs60, 60);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, DocType, 72);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, Reserved76, 76);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, CreateDateTime, 80);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, FiscalizeDateTime, 88);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, AnnulDateTime, 96);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, Flag104, 104);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, Fiscalized, 105);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, Annulled, 106);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, Flag107, 107);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, Reserved108, 108);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, Total, 112);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, HostRef120, 120);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, Language124, 124);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, Text126, 126);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, Padding255, 255);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, HostRefs256, 256);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, HostValue264, 264);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, Text268, 268);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, HostRefs368, 368);
QEL_CHECK_OFFSET(__QEL_DOCUMENT, Reserved380, 380);
// No pointer inside: the header is 384 bytes on every target.
static_assert(sizeof(__QEL_DOCUMENT) == 384, "document header is 384 bytes on every target");

// A host-owned list: count, then a pointer to count elements.
template <typename T>
struct __QEL_ITEMS {
  uint32_t Count;
  T* Data;
};

// Per-type parts of an item, all starting at offset 208. Texts take the room
// up to the next known field; they are read only up to their zero byte and
// never past their field.
struct __QEL_TEXT_ITEM_PART {  // ItemType 1
  uint8_t Reserved208[2];
  char Text[578];
};
struct __QEL_SALE_ITEM_PART {  // ItemType 2
  uint8_t Reserved208[8];
  double Quantity;
  uint8_t Reserved224[8];
  double Price;
  double Subtotal;
  double Total;
  uint8_t Reserved256[8];
  char Barcode[130];
  char Name[132];
  char Unit[262];
  uint8_t OrderFlag1;
  uint8_t OrderFlag2;
};
struct __QEL_TENDER_ITEM_PART {  // ItemType 3
  int32_t TenderID;
  uint8_t Reserved212[4];
  double Amount;
  uint8_t Reserved224[8];
  double TenderQuantity;  // read by templates only (QUANTITY)
  char CardText[64];
  char AuthCode[64];
  char CardAttributes[64];
};
struct __QEL_CLIENT_ITEM_PART {  // ItemType 4
  int32_t ClientID;
};
struct __QEL_DISCOUNT_ITEM_PART {  // ItemType 5
  double DiscountAmount;
  double DiscountPercent;
};

// Document item; the host owns it. Size chosen as 792: the last known field
// (OrderFlag2) ends at 790, two bytes keep the size a multiple of four.
struct __QEL_DOCUMENT_ITEM {
  int32_t HostRefs0[3];
  int32_t ItemID;
  uint8_t Reserved16[8];
  int32_t ItemType;
  uint32_t LinkCount;
  int32_t* Links;  // LinkCount item IDs this item belongs to
  int32_t PolicyID;
  uint8_t Reserved40[12];
  uint8_t TextFlags;
  uint8_t Reserved53[143];
  uint32_t OrderKey;
  uint8_t Reserved200[8];
  union {
    __QEL_TEXT_ITEM_PART TextLine;
    __QEL_SALE_ITEM_PART Sale;
    __QEL_TENDER_ITEM_PART Tender;
    __QEL_CLIENT_ITEM_PART Client;
    __QEL_DISCOUNT_ITEM_PART Discount;
    uint8_t Region[582];
  };
  uint8_t Reserved790[2];
};

// Offsets of the item record, 32-bit layout.
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, ItemID, 12);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, ItemType, 24);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, LinkCount, 28);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Links, 32);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, PolicyID, 36);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, TextFlags, 52);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, OrderKey, 196);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Region, 208);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, TextLine.Text, 210);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Sale.Quantity, 216);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Sale.Price, 232);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Sale.Subtotal, 240);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Sale.Total, 248);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Sale.Barcode, 264);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Sale.Name, 394);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Sale.Unit, 526);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Sale.OrderFlag1, 788);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Sale.OrderFlag2, 789);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Tender.TenderID, 208);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Tender.Amount, 216);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Tender.TenderQuantity, 232);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Tender.CardText, 240);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Tender.AuthCode, 304);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Tender.CardAttributes, 368);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Client.ClientID, 208);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Discount.DiscountAmount, 208);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Discount.DiscountPercent, 216);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_ITEM, Reserved790, 790);
QEL_CHECK_SIZE(__QEL_DOCUMENT_ITEM, 792);
// Every target: one pointer (Links) lies before PolicyID and the per-type region.
static_assert(offsetof(__QEL_DOCUMENT_ITEM, PolicyID) == 36 + sizeof(void*) - 4, "item PolicyID");
static_assert(offsetof(__QEL_DOCUMENT_ITEM, Sale.Name) == 394 + sizeof(void*) - 4, "item Name");
static_assert(sizeof(__QEL_DOCUMENT_ITEM) == 792 + sizeof(void*) - 4, "item record size");
static_assert(sizeof(__QEL_SALE_ITEM_PART) == 582, "sale part fills the region");
static_assert(sizeof(__QEL_TEXT_ITEM_PART) <= 582 && sizeof(__QEL_TENDER_ITEM_PART) <= 582, "parts fit the region");

// Data of the print-document and annulment operations.
struct __QEL_DOCUMENT_PRINT_DATA {
  __QEL_DOCUMENT Document;
  int32_t TemplateId;  // -1 = print fiscally
  __QEL_ITEMS<__QEL_DOCUMENT_ITEM*> Items;
  uint8_t Reserved396[4];
};
QEL_CHECK_OFFSET(__QEL_DOCUMENT_PRINT_DATA, TemplateId, 384);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_PRINT_DATA, Items, 388);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_PRINT_DATA, Items.Data, 392);
QEL_CHECK_OFFSET(__QEL_DOCUMENT_PRINT_DATA, Reserved396, 396);
QEL_CHECK_SIZE(__QEL_DOCUMENT_PRINT_DATA, 400);
static_assert(sizeof(__QEL_DOCUMENT_PRINT_DATA) == 400 + sizeof(void*) - 4, "print data size");

// Client record as GetClientInfoEx fills it; the templates name its texts
// NICKNAME, FIRSTNAME, LASTNAME and PATRONYMICNAME.
struct __QEL_CLIENT_INFO {
  int32_t ClientID;
  char NickName[32];
  uint8_t Padding36[2];
  char FirstName[129];
  uint8_t Padding167[3];
  char LastName[129];
  uint8_t Padding299[3];
  char PatronymicName[129];
  uint8_t Padding431[9];
  double Birthday;
  double FirstDay;
};
QEL_CHECK_OFFSET(__QEL_CLIENT_INFO, NickName, 4);
QEL_CHECK_OFFSET(__QEL_CLIENT_INFO, FirstName, 38);
QEL_CHECK_OFFSET(__QEL_CLIENT_INFO, LastName, 170);
QEL_CHECK_OFFSET(__QEL_CLIENT_INFO, PatronymicName, 302);
QEL_CHECK_OFFSET(__QEL_CLIENT_INFO, Birthday, 440);
QEL_CHECK_OFFSET(__QEL_CLIENT_INFO, FirstDay, 448);
static_assert(sizeof(__QEL_CLIENT_INFO) == 456, "client record is 456 bytes on every target");

// Discount policy record as GetPolicyScriptInfo fills it: the common header
// (the policy's name at byte 2, printed for a receipt-wide discount), then
// fields of the host's data model that the module only carries.
struct __QEL_POLICY_SCRIPT_INFO {
  __QEL_INFO Info;
  int32_t PolicyID;
  int32_t HostValues[7];
};
QEL_CHECK_OFFSET(__QEL_POLICY_SCRIPT_INFO, Info.Name, 2);
QEL_CHECK_OFFSET(__QEL_POLICY_SCRIPT_INFO, PolicyID, 1160);
static_assert(sizeof(__QEL_POLICY_SCRIPT_INFO) == 1192, "policy record is 1192 bytes on every target");

#pragma pack(pop)
