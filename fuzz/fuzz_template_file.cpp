// A template file comes from whoever made it and is imported by a user:
// whatever it holds, parsing must not crash or grow beyond the counts the
// module reads, a file that is no template must leave the template as it was,
// and a template written back as a file (lines and patterns quoted the way
// the module unquotes them) must parse to the same template.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qel/platform/ini_text.h"
#include "qel/platform/text.h"
#include "templates/doc_template.h"

namespace {

constexpr int32_t kId = 42, kTypeSet = 9;

// The profile reader trims a value and then takes one pair of quotes off, so
// a value written inside quotes reads back as it stands (values hold no line
// ends). Lines and patterns lose a second pair, so they are quoted twice.
void Key(std::string& text, const char* key, const std::string& value) {
  text += std::string(key) + "=\"" + value + "\"\n";
}
void Twice(std::string& text, const char* key, const std::string& value) { Key(text, key, "\"" + value + "\""); }
void Number(std::string& text, const char* key, int32_t value) {
  text += std::string(key) + "=" + std::to_string(value) + "\n";
}

void Lines(std::string& text, const char* pattern, size_t n, const std::vector<std::string>& lines) {
  text += "[" + qel::platform::Format(pattern, static_cast<int>(n)) + "]\n";
  Number(text, "LINESCOUNT", static_cast<int32_t>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i)
    Twice(text, qel::platform::Format("LINE%d", static_cast<int>(i)).c_str(), lines[i]);
}

std::string Written(const qel::CDocTemplate& t) {
  std::string text = "[MAIN]\nFPTEMPLATE=1\n";
  Number(text, "TEMPLATETYPESET", t.TypeSet);
  Number(text, "LANGID", t.LangId);
  Key(text, "DESCRIPTION", t.Description);
  Key(text, "DESCRIPTION2", t.Description2);
  Number(text, "COMPONENTCOUNT", static_cast<int32_t>(t.DocCount()));
  for (size_t n = 0; n < t.DocCount(); ++n) {
    const qel::CDoc& doc = t.Doc(n);
    Lines(text, "DOCUMENT%dHEADER", n, doc.DocHeaderLines);
    text += "[" + qel::platform::Format("DOCUMENT%dTABLE", static_cast<int>(n)) + "]\n";
    Twice(text, "CLIENTITEM", doc.ClientItem);
    Twice(text, "SALEITEM", doc.SaleItem);
    Twice(text, "BEFORESALEITEM", doc.BeforeSaleItem);
    Twice(text, "AFTERSALEITEM", doc.AfterSaleItem);
    Twice(text, "TENDERITEM", doc.TenderItem);
    Twice(text, "TENDERITEMEX", doc.TenderItemEx);
    Twice(text, "DISCOUNTITEM", doc.DiscountItem);
    Twice(text, "TOTALDISCOUNTITEM", doc.TotalDiscountItem);
    Twice(text, "DOCTOTALLINE", doc.DocTotalLine);
    Twice(text, "BEFOREDOCTOTALLINE", doc.BeforeDocTotalLine);
    Twice(text, "AFTERDOCTOTALLINE", doc.AfterDocTotalLine);
    Number(text, "EMPHASIZEDOCTOTALLINE", doc.EmphasizeDocTotalLine ? 1 : 0);
    Lines(text, "DOCUMENT%dFOOTER", n, doc.DocFooterLines);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qel::CDocTemplate t(kId, kTypeSet);
  t.LoadFromText(text);
  if (t.TemplateId != kId || t.DocCount() > static_cast<size_t>(qel::kMaxTemplateDocuments)) std::abort();
  for (const qel::CDoc& doc : t.Docs)
    if (doc.HeaderLineCount() > static_cast<size_t>(qel::kMaxTemplateLines) ||
        doc.FooterLineCount() > static_cast<size_t>(qel::kMaxTemplateLines))
      std::abort();

  if (qel::platform::IniText(text).ReadInteger("MAIN", "FPTEMPLATE", 0) != 1) {
    const qel::CDocTemplate untouched(kId, kTypeSet);
    if (!(t == untouched)) std::abort();
    return 0;
  }
  qel::CDocTemplate again(kId, -1);
  again.LoadFromText(Written(t));
  if (!(again == t)) std::abort();
  return 0;
}
