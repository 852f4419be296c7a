#include "templates/doc_template.h"

#include <algorithm>
#include <string>

#include "qel/platform/ini_text.h"
#include "qel/platform/system.h"
#include "qel/platform/text.h"

namespace qel {

namespace {

// The profile reader has taken one pair of quotes off already; lines and
// patterns lose a second pair, which is how a line keeps outer blanks (and
// how a quoted line keeps its quotes through the first pass).
std::string Unquoted(std::string value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

std::string Numbered(const char* pattern, int32_t n) { return platform::Format(pattern, static_cast<int>(n)); }

int32_t Count(const platform::IniText& ini, std::string_view section, std::string_view key, int32_t limit) {
  return std::clamp(ini.ReadInteger(section, key, 0), int32_t{0}, limit);
}

std::vector<std::string> ReadLines(const platform::IniText& ini, const std::string& section) {
  std::vector<std::string> lines;
  const int32_t count = Count(ini, section, "LINESCOUNT", kMaxTemplateLines);
  lines.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) lines.push_back(Unquoted(ini.ReadString(section, Numbered("LINE%d", i), "")));
  return lines;
}

CDoc ReadDoc(const platform::IniText& ini, int32_t n) {
  CDoc doc;
  doc.DocHeaderLines = ReadLines(ini, Numbered("DOCUMENT%dHEADER", n));
  const std::string table = Numbered("DOCUMENT%dTABLE", n);
  auto pattern = [&](const char* key) { return Unquoted(ini.ReadString(table, key, "")); };
  doc.ClientItem = pattern("CLIENTITEM");
  doc.SaleItem = pattern("SALEITEM");
  doc.BeforeSaleItem = pattern("BEFORESALEITEM");
  doc.AfterSaleItem = pattern("AFTERSALEITEM");
  doc.TenderItem = pattern("TENDERITEM");
  doc.TenderItemEx = pattern("TENDERITEMEX");
  doc.DiscountItem = pattern("DISCOUNTITEM");
  doc.TotalDiscountItem = pattern("TOTALDISCOUNTITEM");
  doc.DocTotalLine = pattern("DOCTOTALLINE");
  doc.BeforeDocTotalLine = pattern("BEFOREDOCTOTALLINE");
  doc.AfterDocTotalLine = pattern("AFTERDOCTOTALLINE");
  doc.EmphasizeDocTotalLine = ini.ReadBool(table, "EMPHASIZEDOCTOTALLINE", false);
  doc.DocFooterLines = ReadLines(ini, Numbered("DOCUMENT%dFOOTER", n));
  return doc;
}

}  // namespace

void CDocTemplate::LoadFromText(std::string_view bytes) {
  Docs.clear();
  const platform::IniText ini(bytes);
  if (ini.ReadInteger("MAIN", "FPTEMPLATE", 0) != 1) return;
  TypeSet = ini.ReadInteger("MAIN", "TEMPLATETYPESET", TypeSet);
  LangId = ini.ReadInteger("MAIN", "LANGID", -1);
  Description = ini.ReadString("MAIN", "DESCRIPTION", "");
  Description2 = ini.ReadString("MAIN", "DESCRIPTION2", "");
  const int32_t count = Count(ini, "MAIN", "COMPONENTCOUNT", kMaxTemplateDocuments);
  for (int32_t n = 0; n < count; ++n) Docs.push_back(ReadDoc(ini, n));
}

bool CDocTemplate::LoadFromFile(const std::string& path) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, &bytes)) {
    Docs.clear();
    return false;
  }
  LoadFromText(bytes);
  return true;
}

}  // namespace qel
