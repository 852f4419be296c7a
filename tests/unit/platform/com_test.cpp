/*
 * Checks the COM helpers that need no server: GUIDs to and from braced text, the memory layout of
 * a BSTR, the ownership kept by Bstr, and the reference counting of ComPtr. The BSTR tests free by
 * hand what they allocate directly, while Bstr and ComPtr clean up in their destructors. For
 * ComPtr, a counting object on the stack shows the effect of each copy, move and reset.
 */
#include "qel/platform/com.h"

#include <gtest/gtest.h>

#include <cstring>

#include "qel/fprn.h"
#include "qel/platform/text.h"

namespace qel::platform {
namespace {

TEST(GuidText, RoundTripsInBracedUpperCase) {
  EXPECT_EQ(GuidToText(CLSID_FprnM45), kFprnM45ClsidText);
  EXPECT_EQ(GuidToText(kComponentGuid), kComponentGuidText);
  for (const char* text : {kFprnM45ClsidText, kComponentGuidText, kKindGuidText, kDriverOperationGuidText}) {
    GUID guid{};
    ASSERT_TRUE(GuidFromText(text, &guid)) << text;
    EXPECT_EQ(GuidToText(guid), text);
  }
  // Lower-case digits are accepted on input, although GuidToText writes upper case.
  GUID lower{};
  ASSERT_TRUE(GuidFromText("{e4795281-3564-11d4-8e97-0080c87c930a}", &lower));
  EXPECT_TRUE(lower == CLSID_FprnM45);
}

TEST(GuidText, RejectsMalformedTextAndLeavesTheGuidAlone) {
  const char* bad[] = {
      "",
      "E4795281-3564-11D4-8E97-0080C87C930A",      // no braces
      "{E4795281-3564-11D4-8E97-0080C87C930A",     // no closing brace
      "(E4795281-3564-11D4-8E97-0080C87C930A)",
      "{E4795281-3564-11D4-8E970-080C87C930A}",    // dash moved
      "{E4795281-3564-11D4-8E97-0080C87C930G}",    // not hex
      "{E4795281-3564-11D4-8E97-0080C87C930}",     // short
      "{E4795281-3564-11D4-8E97-0080C87C930A0}",   // long
      "{E4795281-3564-11D4-8E97-0080C87C930A} ",
      "{ E4795281-3564-11D4-8E97-0080C87C930A}",
      "{+4795281-3564-11D4-8E97-0080C87C930A}",
      "{E4795281-3564-11D4-8E97-0080C87C93 A}",
  };
  for (const char* text : bad) {
    // Starts from a known value, so a parser that wrote some fields before it found the error
    // would be caught.
    GUID guid = kKindGuid;
    EXPECT_FALSE(GuidFromText(text, &guid)) << text;
    EXPECT_TRUE(guid == kKindGuid) << text;
  }
}

TEST(Bstr, HasLengthPrefixAndTerminator) {
  const OleString hello = Cp1251ToUtf16("Hello");
  BSTR text = AllocBstr(hello.c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(BstrLen(text), 5u);
  uint32_t bytes = 0;
  // The four bytes before the text hold its length in bytes without the terminator: 5 characters
  // of 2 bytes give 10.
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - 4, 4);
  EXPECT_EQ(bytes, 10u);
  EXPECT_EQ(text[5], 0);
  FreeBstr(text);

  // Embedded zeros count; a null text gives room of the asked length.
  const QEL_OLECHAR withZero[] = {u'a', 0, u'b'};
  BSTR counted = AllocBstrLen(withZero, 3);
  EXPECT_EQ(BstrLen(counted), 3u);
  EXPECT_EQ(counted[2], u'b');
  FreeBstr(counted);
  BSTR room = AllocBstrLen(nullptr, 4);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(BstrLen(room), 4u);
  EXPECT_EQ(room[4], 0);
  FreeBstr(room);

  EXPECT_EQ(AllocBstr(nullptr), nullptr);
  EXPECT_EQ(BstrLen(nullptr), 0u);
  FreeBstr(nullptr);
}

TEST(Bstr, CarriesCp1251TextBothWays) {
  const std::string text = Utf8ToCp1251("Скидка клиенту №1");
  Bstr b(text);
  // CP1251 has one byte for each character, so the byte count of the text equals the UTF-16
  // length, 17 here.
  EXPECT_EQ(BstrLen(b.Get()), text.size());
  EXPECT_EQ(b.Get()[0], u'\u0421');
  EXPECT_EQ(b.ToCp1251(), text);
  EXPECT_EQ(BstrToCp1251(nullptr), "");
  Bstr empty{std::string()};
  EXPECT_EQ(BstrLen(empty.Get()), 0u);

  // Put frees the old text and hands out an empty slot (ASan sees a leak otherwise).
  BSTR* slot = b.Put();
  EXPECT_EQ(*slot, nullptr);
  *slot = AllocBstr(Cp1251ToUtf16("x").c_str());
  EXPECT_EQ(b.ToCp1251(), "x");
}

// Counts references to check what ComPtr does with them.
struct Counted : IUnknown {
  // Starts at 1, the reference that the first ComPtr takes over without adding its own. Release
  // never deletes, so the count can still be read at 0.
  int refs = 1;
  HRESULT QEL_CALL QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG QEL_CALL AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG QEL_CALL Release() override { return static_cast<ULONG>(--refs); }
};

TEST(ComPtr, KeepsReferencesBalanced) {
  Counted object;
  {
    ComPtr<Counted> a(&object);
    EXPECT_EQ(object.refs, 1);
    ComPtr<Counted> b = a;
    EXPECT_EQ(object.refs, 2);
    ComPtr<Counted> c = std::move(b);
    EXPECT_EQ(object.refs, 2);
    EXPECT_FALSE(b);
    // Both already point to the same object: one reference is added and one dropped, so the count
    // stays at 2.
    c = a;
    EXPECT_EQ(object.refs, 2);
    c.Reset();
    EXPECT_EQ(object.refs, 1);
    a.Put();  // releases before it is filled
    EXPECT_EQ(object.refs, 0);
  }
  // After Put the pointer is empty, so its destructor must not release again; a second release
  // would give -1.
  EXPECT_EQ(object.refs, 0);
}

}  // namespace
}  // namespace qel::platform
