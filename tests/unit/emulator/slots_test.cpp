// Every named slot of IFprnM45 and of the extension, called through the
// interface pointer as the module calls them. On 32-bit Windows a method with
// the wrong calling convention shows here as a crash or as garbage values.
#include "emulator_fixture.h"

namespace qel::emulator::test {
namespace {

using platform::Bstr;
using platform::ComPtr;

// Calls the driver through its raw interface pointer in three passes: property writes, methods,
// then property reads. The passes depend on each other, since the methods use the values written
// first and the reads expect what the methods left. Within the methods the order is fixed by the
// printer's modes and receipt state. The extension interface comes last and shares the driver's
// result code.
class SlotsTest : public EmulatorTest {};

TEST_F(SlotsTest, EveryNamedSlotAnswersThroughTheInterface) {
  Driver drv;
  // Borrowed from drv, which has to outlive it.
  IFprnM45* d = drv.get();
  // These starting values are ones no call here should give, so an output left unwritten is
  // noticed.
  LONG l = -77;
  double x = -77.0;
  VARIANT_BOOL b = 5;
  // Volatile makes the compiler read it from memory at each check instead of folding the
  // comparison into a constant.
  const volatile int sentinel = 0x5A5A5A5A;  // a broken stack shows here

  // Writes, in slot order.
  EXPECT_EQ(d->put_Slot14(1), S_OK);          // 14
  EXPECT_EQ(d->put_DeviceNumber(1), S_OK);    // 16
  // Mode 4 allows captions to be set, which the first methods need.
  EXPECT_EQ(d->put_Mode(4), S_OK);            // 35
  Bstr caption{W("Заголовок")};
  EXPECT_EQ(d->put_Caption(caption.Get()), S_OK);  // 37
  Bstr password{std::string(kAdminPassword)};
  EXPECT_EQ(d->put_Password(password.Get()), S_OK);  // 51
  // One sum serves several methods: 1.50 in and out of the drawer, the charge, the discount and
  // the payment.
  EXPECT_EQ(d->put_Summ(1.5), S_OK);                 // 53
  Bstr name{W("Товар")};
  EXPECT_EQ(d->put_Name(name.Get()), S_OK);     // 55
  // With the quantity of 2 this makes a position of 2.25 x 2 = 4.50.
  EXPECT_EQ(d->put_Price(2.25), S_OK);          // 57
  EXPECT_EQ(d->put_Quantity(2.0), S_OK);        // 59
  EXPECT_EQ(d->put_Department(1), S_OK);        // 61
  EXPECT_EQ(d->put_Slot65(0), S_OK);            // 65
  EXPECT_EQ(d->put_DeviceEnabled(1), S_OK);     // 82
  EXPECT_EQ(d->put_ReportType(2), S_OK);        // 84
  EXPECT_EQ(d->put_Slot88(0.0), S_OK);          // 88
  EXPECT_EQ(d->put_CaptionPurpose(72), S_OK);   // 92
  EXPECT_EQ(d->put_Slot94(39), S_OK);           // 94
  EXPECT_EQ(d->put_Slot155(1), S_OK);           // 155
  EXPECT_EQ(d->put_Slot178(0), S_OK);           // 178
  EXPECT_EQ(d->put_Slot289(1), S_OK);           // 289
  // Register 19 gives the next document number, read back below as 1.
  EXPECT_EQ(d->put_RegisterNumber(19), S_OK);   // 319
  EXPECT_EQ(d->put_Slot374(1), S_OK);           // 374
  EXPECT_EQ(d->put_Slot377(0), S_OK);           // 377
  EXPECT_EQ(d->put_Slot407(0), S_OK);           // 407
  EXPECT_EQ(drv.Result(), kOk);                 // 7

  // Methods in an order the printer accepts; each answers its result code.
  struct Step {
    const char* name;
    // Calling through a member pointer still goes through the interface's virtual table, so the
    // slot and its calling convention are both exercised.
    HRESULT (QEL_CALL IFprnM45::*method)(LONG*);
    LONG expected;
  };
  // The order carries the test. Captions need mode 4, and OpenSession then leaves mode 1 for the
  // cash records and receipts. The sale goes 4.50 + 1.50 - 1.50 = 4.50 with 1.50 paid, so the
  // close is refused and the receipt must be cancelled before the return. Status and register are
  // read before the shift opens, which fixes the values expected below. ShowProperties is last and
  // leaves its refusal as the final result.
  const Step steps[] = {
      {"SetMode", &IFprnM45::SetMode, kOk},                    // 96, to 4
      {"SetCaption", &IFprnM45::SetCaption, kOk},              // 123
      {"GetCaption", &IFprnM45::GetCaption, kOk},              // 124
      {"SetValue", &IFprnM45::SetValue, kOk},                  // 121
      {"GetStatus", &IFprnM45::GetStatus, kOk},                // 101
      {"GetDeviceMetrics", &IFprnM45::GetDeviceMetrics, kOk},  // 175
      {"GetRegister", &IFprnM45::GetRegister, kOk},            // 320
      {"PrintHeader", &IFprnM45::PrintHeader, kOk},            // 150
      {"PrintFooter", &IFprnM45::PrintFooter, kOk},            // 151
      {"OpenSession", &IFprnM45::OpenSession, kOk},            // 291, leaves mode 1
      {"PrintString", &IFprnM45::PrintString, kOk},            // 95
      {"CashIncome", &IFprnM45::CashIncome, kOk},              // 103, 1.50
      {"CashOutcome", &IFprnM45::CashOutcome, kOk},            // 104
      {"OpenCheck", &IFprnM45::OpenCheck, kOk},                // 290, sale
      {"Registration", &IFprnM45::Registration, kOk},          // 105, 4.50
      {"SummCharge", &IFprnM45::SummCharge, kOk},              // 153, 6.00
      {"SummDiscount", &IFprnM45::SummDiscount, kOk},          // 152, 4.50
      {"Payment", &IFprnM45::Payment, kOk},                    // 294, 1.50
      {"CloseCheck", &IFprnM45::CloseCheck, kPaymentShort},    // 106
      {"CancelCheck", &IFprnM45::CancelCheck, kOk},            // 114
      {"Return", &IFprnM45::Return, kOk},                      // 112
      {"CancelCheck", &IFprnM45::CancelCheck, kOk},
      {"Annulate", &IFprnM45::Annulate, kOk},                  // 113
      {"CancelCheck", &IFprnM45::CancelCheck, kOk},
      {"Report", &IFprnM45::Report, kWrongMode},               // 117, X in mode 1
      {"ShowProperties", &IFprnM45::ShowProperties, kNotSupported},  // 25
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    l = -77;
    // The HRESULT tells only that the call got through. What the printer answered is in the output
    // argument, and ResultCode must repeat it.
    EXPECT_EQ((d->*s.method)(&l), S_OK);
    EXPECT_EQ(l, s.expected);
    EXPECT_EQ(drv.Result(), s.expected);
    EXPECT_EQ(sentinel, 0x5A5A5A5A);
  }

  // Reads, in slot order.
  Bstr text;
  EXPECT_EQ(d->get_ResultDescription(text.Put()), S_OK);  // 8
  // Describes the last step, ShowProperties. The property reads in between must not reset the
  // result, as the ResultCode check further down confirms.
  EXPECT_EQ(text.ToCp1251(), W("Не поддерживается"));
  EXPECT_EQ(d->get_Mode(&l), S_OK);  // 34
  EXPECT_EQ(l, 4) << "as the status read it, before the shift opened";
  EXPECT_EQ(d->get_Caption(text.Put()), S_OK);  // 36
  EXPECT_EQ(text.ToCp1251(), W("Заголовок"));
  // Date parts start at 0 and time parts at -1, since 0 is a valid hour, minute or second but not
  // a valid day or month.
  LONG day = 0, month = 0, year = 0, hour = -1, minute = -1, second = -1;
  EXPECT_EQ(d->get_Day(&day), S_OK);        // 38
  EXPECT_EQ(d->get_Month(&month), S_OK);    // 40
  EXPECT_EQ(d->get_Year(&year), S_OK);      // 42
  EXPECT_EQ(d->get_Hour(&hour), S_OK);      // 44
  EXPECT_EQ(d->get_Minute(&minute), S_OK);  // 46
  EXPECT_EQ(d->get_Second(&second), S_OK);  // 48
  EXPECT_TRUE(day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 2020);
  EXPECT_TRUE(hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60);
  EXPECT_EQ(d->get_Summ(&x), S_OK);  // 52: register 19 leaves the last sum
  EXPECT_EQ(d->get_SerialNumber(text.Put()), S_OK);  // 68
  EXPECT_EQ(text.ToCp1251(), "0010701");
  EXPECT_EQ(d->get_CheckState(&l), S_OK);  // 77
  // Still the value from GetStatus, taken when no receipt was open; the receipts that followed do
  // not change it.
  EXPECT_EQ(l, 0);
  EXPECT_EQ(d->get_PointPosition(&l), S_OK);  // 78
  EXPECT_EQ(l, 2);
  EXPECT_EQ(d->get_ECRError(&l), S_OK);  // 85
  EXPECT_EQ(l, 0);
  EXPECT_EQ(d->get_ECRErrorDescription(text.Put()), S_OK);  // 86
  EXPECT_FALSE(text.ToCp1251().empty());
  EXPECT_EQ(d->get_MachineNumber(text.Put()), S_OK);  // 136
  EXPECT_EQ(text.ToCp1251(), "0000000000012345");
  EXPECT_EQ(d->get_INN(text.Put()), S_OK);  // 138
  EXPECT_EQ(text.ToCp1251(), "7701234567");
  EXPECT_EQ(d->get_AdvancedMode(&l), S_OK);  // 157
  EXPECT_EQ(l, 0);
  EXPECT_EQ(d->get_UDescription(text.Put()), S_OK);  // 170
  EXPECT_FALSE(text.ToCp1251().empty());
  EXPECT_EQ(d->get_SessionOpened(&b), S_OK);  // 230, status read before the shift opened
  EXPECT_EQ(b, VARIANT_FALSE);
  EXPECT_EQ(d->get_Count(&l), S_OK);  // 274
  // The count came with the register read, before any receipt.
  EXPECT_EQ(l, 0);
  EXPECT_EQ(d->get_DocNumber(&l), S_OK);  // 324
  EXPECT_EQ(l, 1);
  EXPECT_EQ(d->get_MaxCaptionLength(&l), S_OK);  // 375
  EXPECT_EQ(l, 32);
  EXPECT_EQ(d->get_ResultCode(&l), S_OK);  // 7
  EXPECT_EQ(l, kNotSupported);
  // A missing output pointer is answered with an error and not written through.
  EXPECT_EQ(d->get_ResultCode(nullptr), E_POINTER);
  EXPECT_EQ(d->get_Caption(nullptr), E_POINTER);
  EXPECT_EQ(FprnEmuGetCashInDrawer(1), 0.0) << "1.50 in, 1.50 out";

  // Slots the system does not use answer E_NOTIMPL.
  EXPECT_EQ(d->Reserved9(), E_NOTIMPL);
  EXPECT_EQ(d->Reserved102(), E_NOTIMPL);
  EXPECT_EQ(d->Reserved406(), E_NOTIMPL);

  // The extension.
  ComPtr<IQelFprnExtension> ext;
  ASSERT_EQ(d->QueryInterface(IID_IQelFprnExtension, ext.PutVoid()), S_OK);
  LONG number = -1;
  // The text returned by the table read belongs to the caller, who frees it.
  BSTR tableText = nullptr;
  EXPECT_EQ(ext->ReadTable(6, 2, 1, &number, &tableText), S_OK);
  EXPECT_EQ(number, 1000);
  platform::FreeBstr(tableText);
  // Writes back the number just read, so the table keeps its contents.
  EXPECT_EQ(ext->WriteTable(6, 2, 1, 1000, nullptr), S_OK);
  EXPECT_EQ(drv.Result(), kOk);
  double now = 0;
  EXPECT_EQ(ext->GetDateTime(&now), S_OK);
  // The time set is the one just read, so the clock stays practically where it was.
  EXPECT_EQ(ext->SetDateTime(now), S_OK);
  EXPECT_EQ(drv.Result(), kOk);
  EXPECT_EQ(sentinel, 0x5A5A5A5A);

  // Disabling comes last, when no receipt is open and nothing more has to be asked.
  EXPECT_EQ(d->put_DeviceEnabled(0), S_OK);
  EXPECT_EQ(drv.Result(), kOk);
}

}  // namespace
}  // namespace qel::emulator::test
