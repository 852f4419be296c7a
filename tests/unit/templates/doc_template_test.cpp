// The template file parser: the profile-function rules of the one INI reader
// and the second unquote of lines and patterns.
#include "templates/doc_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel {
namespace {

// Checks how a template text in INI form becomes a CDocTemplate with its documents, header and
// footer lines, item patterns and numbers. The table cases go through Parse, which builds a fresh
// object with id -1 and a type set of 7 unless told otherwise, so a field that keeps its
// constructor value can be told from one the text has set. Two tests load twice into one object
// instead, because they check what survives a second load that brings no template.
CDocTemplate Parse(const std::string& text, int32_t typeSet = 7) {
  CDocTemplate t(-1, typeSet);
  t.LoadFromText(text);
  return t;
}

// Must end in the digit 1 and a newline: the case that needs two documents cuts the last two
// characters and appends "2" and a newline in their place.
const std::string kMain = "[MAIN]\nFPTEMPLATE=1\nCOMPONENTCOUNT=1\n";

// One written value with its two results, because lines and descriptions part ways on a doubled
// pair of quotes: a line loses both pairs and keeps the inner blanks, while a description still
// shows the inner pair.
struct QuoteCase {
  const char* name;
  const char* written;      // the value as the file writes it
  const char* line;         // a header line or pattern after loading
  const char* description;  // the same value as DESCRIPTION
};

// Lines and patterns lose a second pair of quotes; descriptions only the
// reader's one.
TEST(TemplateFile, QuotesOfLinesPatternsAndDescriptions) {
  const QuoteCase cases[] = {
      {"two pairs keep the blanks", "\"\"  x  \"\"", "  x  ", "\"  x  \""},
      {"one pair", "\"  x  \"", "  x  ", "  x  "},
      {"unquoted value is trimmed", "   x y   ", "x y", "x y"},
      {"a lone quote stays", "\"", "\"", "\""},
      {"two quotes make an empty text", "\"\"", "", ""},
      {"three quotes leave one", "\"\"\"", "\"", "\""},
      {"quote on one side stays", "\"x", "\"x", "\"x"},
      {"inner quotes stay", "a \"b\" c", "a \"b\" c", "a \"b\" c"},
      {"empty", "", "", ""},
  };
  for (const QuoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The same value is written to a header line, a footer line, two table patterns and both
    // descriptions, so a place that unquotes once too often or too seldom fails its row.
    const std::string text = "[MAIN]\nFPTEMPLATE=1\nCOMPONENTCOUNT=1\nDESCRIPTION=" + std::string(c.written) +
                             "\nDESCRIPTION2=" + c.written + "\n[DOCUMENT0HEADER]\nLINESCOUNT=1\nLINE0=" + c.written +
                             "\n[DOCUMENT0TABLE]\nSALEITEM=" + c.written + "\nAFTERDOCTOTALLINE=" + c.written +
                             "\n[DOCUMENT0FOOTER]\nLINESCOUNT=1\nLINE0=" + c.written + "\n";
    const CDocTemplate t = Parse(text);
    ASSERT_EQ(t.DocCount(), 1u);
    EXPECT_EQ(t.Doc(0).HeaderLine(0), c.line);
    EXPECT_EQ(t.Doc(0).FooterLine(0), c.line);
    EXPECT_EQ(t.Doc(0).SaleItem, c.line);
    EXPECT_EQ(t.Doc(0).AfterDocTotalLine, c.line);
    EXPECT_EQ(t.Description, c.description);
    EXPECT_EQ(t.Description2, c.description);
  }
}

TEST(TemplateFile, EveryKeyLandsInItsField) {
  // Section and key names come in mixed case, with CRLF ends and blanks around an equals sign.
  // LINE2 under LINESCOUNT=2 and DOCUMENT2 under ComponentCount=2 lie just past their counts,
  // since numbering starts at 0, and must leave no trace.
  const CDocTemplate t = Parse(
      "; a comment\r\n"
      "[main]\r\n fptemplate = 1 \r\nTemplateTypeSet=3\r\nLangId=1049\r\nDescription=Slip\r\nDESCRIPTION2=Long\r\n"
      "ComponentCount=2\r\nUNKNOWN=1\r\n"
      "[DOCUMENT0HEADER]\r\nLINESCOUNT=2\r\nLINE0=h0\r\nline1=h1\r\nLINE2=ignored\r\n"
      "[Document0Table]\r\nCLIENTITEM=c\r\nSALEITEM=s\r\nBEFORESALEITEM=bs\r\nAFTERSALEITEM=as\r\nTENDERITEM=t\r\n"
      "TENDERITEMEX=tx\r\nDISCOUNTITEM=d\r\nTOTALDISCOUNTITEM=td\r\nDOCTOTALLINE=dt\r\nBEFOREDOCTOTALLINE=bd\r\n"
      "AFTERDOCTOTALLINE=ad\r\nEMPHASIZEDOCTOTALLINE=5\r\n"
      "[DOCUMENT0FOOTER]\r\nLINESCOUNT=1\r\nLINE0=f0\r\n"
      "[DOCUMENT1TABLE]\r\nSALEITEM=~AUTO~\r\nEMPHASIZEDOCTOTALLINE=0\r\n"
      "[DOCUMENT2HEADER]\r\nLINESCOUNT=1\r\nLINE0=beyond the count\r\n");
  // The id is the one Parse gave the constructor; the text has no key for it.
  EXPECT_EQ(t.TemplateId, -1);
  EXPECT_EQ(t.TypeSet, 3);
  EXPECT_EQ(t.LangId, 1049);
  EXPECT_EQ(t.Description, "Slip");
  EXPECT_EQ(t.Description2, "Long");
  ASSERT_EQ(t.DocCount(), 2u);
  CDoc first;
  first.DocHeaderLines = {"h0", "h1"};
  first.DocFooterLines = {"f0"};
  first.ClientItem = "c";
  first.SaleItem = "s";
  first.BeforeSaleItem = "bs";
  first.AfterSaleItem = "as";
  first.TenderItem = "t";
  first.TenderItemEx = "tx";
  first.DiscountItem = "d";
  first.TotalDiscountItem = "td";
  first.DocTotalLine = "dt";
  first.BeforeDocTotalLine = "bd";
  first.AfterDocTotalLine = "ad";
  // The text writes 5 here, so a value other than 1 also switches the emphasis on.
  first.EmphasizeDocTotalLine = true;
  EXPECT_EQ(t.Doc(0), first);
  // Comparing with an otherwise untouched CDoc also proves that nothing of document 0 leaked into
  // document 1.
  CDoc second;
  second.SaleItem = "~AUTO~";
  EXPECT_EQ(t.Doc(1), second);
}

struct ShapeCase {
  const char* name;
  std::string text;
  int32_t typeSet;
  int32_t langId;
  std::vector<std::vector<std::string>> headers;  // header lines per document
};

// What a file's counts and missing keys make of the documents and lines.
TEST(TemplateFile, CountsMissingKeysAndNonTemplates) {
  // The last number tells two outcomes apart: a template without LANGID ends with -1, while a text
  // that is no template leaves the 0 of a fresh object. The NUL case passes the length 38
  // explicitly, since a std::string built from the bare literal would already stop at the NUL and
  // never hand it to the parser.
  const ShapeCase cases[] = {
      {"COMPONENTCOUNT beyond the sections gives empty documents",
       kMain.substr(0, kMain.size() - 2) + "2\n[DOCUMENT0HEADER]\nLINESCOUNT=1\nLINE0=a\n",
       7,
       -1,
       {{"a"}, {}}},
      {"a missing line key gives an empty line",
       kMain + "[DOCUMENT0HEADER]\nLINESCOUNT=3\nLINE0=a\nLINE2=c\n",
       7,
       -1,
       {{"a", "", "c"}}},
      {"no COMPONENTCOUNT: no documents", "[MAIN]\nFPTEMPLATE=1\nLANGID=9\n", 7, 9, {}},
      {"a negative count reads nothing",
       "[MAIN]\nFPTEMPLATE=1\nCOMPONENTCOUNT=1\n[DOCUMENT0HEADER]\nLINESCOUNT=-4\nLINE0=a\n",
       7,
       -1,
       {{}}},
      {"a count that is no number takes 0", "[MAIN]\nFPTEMPLATE=1\nCOMPONENTCOUNT=two\n", 7, -1, {}},
      {"a type set that is no number keeps the current one",
       "[MAIN]\nFPTEMPLATE=1\nTEMPLATETYPESET=1x\nLANGID=0x419\n",
       7,
       0x419,
       {}},
      {"FPTEMPLATE 2 is no template",
       "[MAIN]\nFPTEMPLATE=2\nTEMPLATETYPESET=3\nLANGID=9\nCOMPONENTCOUNT=1\n",
       7,
       0,
       {}},
      {"FPTEMPLATE missing is no template", "[MAIN]\nCOMPONENTCOUNT=1\n", 7, 0, {}},
      {"no [MAIN] at all", "FPTEMPLATE=1\nCOMPONENTCOUNT=1\n", 7, 0, {}},
      {"empty text", "", 7, 0, {}},
      {"a NUL ends the text",
       std::string("[MAIN]\nFPTEMPLATE=1\nCOMPONENTCOUNT=1\0\n", 38) + "LANGID=5\n",
       7,
       -1,
       {{}}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CDocTemplate t = Parse(c.text);
    EXPECT_EQ(t.TypeSet, c.typeSet);
    EXPECT_EQ(t.LangId, c.langId);
    // Must stop the test on a mismatch, because the loop below indexes the documents by the
    // expected count.
    ASSERT_EQ(t.DocCount(), c.headers.size());
    for (size_t i = 0; i < c.headers.size(); ++i) EXPECT_EQ(t.Doc(i).DocHeaderLines, c.headers[i]);
  }
}

// A non-template keeps what the template held before; a template text
// replaces it.
TEST(TemplateFile, LoadingAgainReplacesTheDocuments) {
  CDocTemplate t(12, 4);
  t.LoadFromText(kMain + "DESCRIPTION=One\nLANGID=1033\n[DOCUMENT0HEADER]\nLINESCOUNT=1\nLINE0=a\n");
  ASSERT_EQ(t.DocCount(), 1u);
  // With FPTEMPLATE=0 neither the new description nor the count of 3 is taken over; only the
  // document loaded before is dropped.
  t.LoadFromText("[MAIN]\nFPTEMPLATE=0\nDESCRIPTION=Two\nCOMPONENTCOUNT=3\n");
  EXPECT_EQ(t.DocCount(), 0u);
  EXPECT_EQ(t.TemplateId, 12);
  EXPECT_EQ(t.TypeSet, 4);
  EXPECT_EQ(t.LangId, 1033);
  EXPECT_EQ(t.Description, "One");
}

// A count meant to exhaust memory reads the first documents and lines the
// module allows.
TEST(TemplateFile, HugeCountsAreCut) {
  // Both counts are the largest int32_t, so a loop or an allocation that trusted them would run
  // for two thousand million entries.
  const CDocTemplate t =
      Parse("[MAIN]\nFPTEMPLATE=1\nCOMPONENTCOUNT=2147483647\n[DOCUMENT0HEADER]\nLINESCOUNT=2147483647\nLINE0=a\n");
  ASSERT_EQ(t.DocCount(), static_cast<size_t>(kMaxTemplateDocuments));
  EXPECT_EQ(t.Doc(0).HeaderLineCount(), static_cast<size_t>(kMaxTemplateLines));
  EXPECT_EQ(t.Doc(0).HeaderLine(0), "a");
  // Document 1 has no section in the text: it exists because of the count and stays empty.
  EXPECT_EQ(t.Doc(1).HeaderLineCount(), 0u);
}

TEST(TemplateFile, AFileThatCannotBeReadLoadsNoDocuments) {
  CDocTemplate t(-1, -1);
  // One document has to be loaded first, or the zero after the failed read would prove nothing.
  t.LoadFromText(kMain);
  ASSERT_EQ(t.DocCount(), 1u);
  EXPECT_FALSE(t.LoadFromFile("no such directory/no such file.tpl"));
  EXPECT_EQ(t.DocCount(), 0u);
}

}  // namespace
}  // namespace qel
