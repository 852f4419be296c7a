#pragma once
// A document template in memory: what a template file (.tpl, INI text in
// cp1251) says about laying out a non-fiscal printout. A template has one
// CDoc per document section, each printed in turn; the line patterns are
// kept as the file gives them (after the second unquote) and rendered
// elsewhere.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// One document section: the DOCUMENT<n>HEADER, DOCUMENT<n>TABLE and
// DOCUMENT<n>FOOTER sections of a file. Texts are cp1251.
class CDoc {
 public:
  std::vector<std::string> DocHeaderLines;  // DOCUMENT<n>HEADER LINE0..
  std::vector<std::string> DocFooterLines;  // DOCUMENT<n>FOOTER LINE0..
  // The item line patterns of DOCUMENT<n>TABLE, under their key names.
  std::string ClientItem;              // CLIENTITEM
  std::string SaleItem;                // SALEITEM
  std::string TenderItem;              // TENDERITEM
  std::string TenderItemEx;            // TENDERITEMEX
  std::string DiscountItem;            // DISCOUNTITEM
  std::string TotalDiscountItem;       // TOTALDISCOUNTITEM
  std::string DocTotalLine;            // DOCTOTALLINE
  std::string BeforeDocTotalLine;      // BEFOREDOCTOTALLINE
  std::string AfterDocTotalLine;       // AFTERDOCTOTALLINE
  std::string BeforeSaleItem;          // BEFORESALEITEM
  std::string AfterSaleItem;           // AFTERSALEITEM
  bool EmphasizeDocTotalLine = false;  // EMPHASIZEDOCTOTALLINE

  size_t HeaderLineCount() const { return DocHeaderLines.size(); }
  const std::string& HeaderLine(size_t index) const { return DocHeaderLines.at(index); }
  size_t FooterLineCount() const { return DocFooterLines.size(); }
  const std::string& FooterLine(size_t index) const { return DocFooterLines.at(index); }

  bool operator==(const CDoc&) const = default;
};

// Documents and lines a file can ask for. A count above these is damage (or
// a file made to exhaust memory): the first kMax... are read.
inline constexpr int32_t kMaxTemplateDocuments = 100;
inline constexpr int32_t kMaxTemplateLines = 500;

class CDocTemplate {
 public:
  // templateId: the host's key, -1 while the template exists only in a file.
  CDocTemplate(int32_t templateId, int32_t typeSet) : TemplateId(templateId), TypeSet(typeSet) {}

  int32_t TemplateId;
  int32_t TypeSet;           // TEMPLATETYPESET
  std::string Description;   // DESCRIPTION: the name in the template list
  std::string Description2;  // DESCRIPTION2: shown under the list
  int32_t LangId = 0;        // LANGID: the language of this text
  std::vector<CDoc> Docs;    // in file order

  size_t DocCount() const { return Docs.size(); }
  const CDoc& Doc(size_t index) const { return Docs.at(index); }

  // Parses a template text into this template. A text whose [MAIN]
  // FPTEMPLATE is not 1 is no template: it keeps TemplateId, TypeSet, LangId
  // and the descriptions and has no documents. Missing keys take their
  // defaults (TEMPLATETYPESET the current TypeSet, LANGID -1); nothing is
  // reported.
  void LoadFromText(std::string_view bytes);
  // The same from a file; false (and no documents) when it cannot be read.
  bool LoadFromFile(const std::string& path);

  bool operator==(const CDocTemplate&) const = default;
};

// Loaded templates are shared and never changed once loaded: a reader keeps
// its template whatever a refresh of the list does meanwhile.
using CDocTemplatePtr = std::shared_ptr<const CDocTemplate>;
// The component's loaded templates (DocTemplates), in host order.
using CDocTemplates = std::vector<CDocTemplatePtr>;

}  // namespace qel
