/*
 * Reads a file's version numbers and company name from its Windows version resource.
 * ReadFileVersion loads the resource into a buffer, takes the numbers from the fixed block and
 * lets PickTranslation choose the string table for the name. The pointers from VerQueryValueW lead
 * into that buffer, so it must outlive them. A missing company name is no failure.
 */
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "../file_version.h"
#include "qel/platform/text.h"

namespace qel::host {
namespace {

// Laid over the resource's translation array, so it must stay two 16-bit words in this order.
struct Translation {
  WORD Language;
  WORD CodePage;
};

// The string table of the language, else the English one, else the first.
Translation PickTranslation(const void* data, uint16_t language) {
  Translation* list = nullptr;
  UINT bytes = 0;
  if (!VerQueryValueW(data, L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&list), &bytes) || !list ||
      bytes < sizeof(Translation))
    return {0x0409, 1200};
  const size_t count = bytes / sizeof(Translation);
  for (WORD wanted : {static_cast<WORD>(language), static_cast<WORD>(0x0409)})
    for (size_t i = 0; i < count; ++i)
      if (list[i].Language == wanted) return list[i];
  return list[0];
}

// Fills from the last digit backwards and keeps leading zeros, which the table name needs: 0x0409
// gives "0409".
std::wstring Hex4(WORD value) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text(4, L'0');
  for (int i = 3; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

}  // namespace

bool ReadFileVersion(const std::string& path, uint16_t language, __QEL_FILE_VERSION* version) {
  const platform::OleString widePath = platform::Cp1251ToUtf16(path);
  const auto* name = reinterpret_cast<const wchar_t*>(widePath.c_str());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(name, &ignored);
  if (size == 0) return false;
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(name, 0, size, data.data())) return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
      fixedSize < sizeof(VS_FIXEDFILEINFO))
    return false;
  // Each double word holds two numbers: 0x00020005 is major 2, minor 5.
  version->Major = HIWORD(fixed->dwFileVersionMS);
  version->Minor = LOWORD(fixed->dwFileVersionMS);
  version->Release = HIWORD(fixed->dwFileVersionLS);
  version->Build = LOWORD(fixed->dwFileVersionLS);

  const Translation translation = PickTranslation(data.data(), language);
  // Language 0x0409 with code page 1200 gives the table "040904b0".
  const std::wstring key =
      L"\\StringFileInfo\\" + Hex4(translation.Language) + Hex4(translation.CodePage) + L"\\CompanyName";
  wchar_t* text = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&text), &length) && text && length > 0) {
    const std::string maker =
        platform::Utf16ToCp1251(reinterpret_cast<const QEL_OLECHAR*>(text), wcsnlen(text, length));
    // At most 128 bytes are written and copy adds no zero byte, so the record must come in zeroed.
    const size_t n = maker.size() < sizeof version->CompanyName - 1 ? maker.size() : sizeof version->CompanyName - 1;
    maker.copy(version->CompanyName, n);
  }
  return true;
}

}  // namespace qel::host
