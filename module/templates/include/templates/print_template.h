#pragma once
// The non-fiscal documents: a sale or return laid out by a document
// template, and a text document, both printed line by line in the printer's
// X-report mode. A routine writes the text of its failing step into the
// request's result block and throws the step's ErrorCode.
#include <cstdint>
#include <functional>
#include <string>

#include "context/operation_context.h"
#include "qel/document_records.h"
#include "qel/host_records.h"
#include "qel/platform/regional.h"
#include "settings/settings.h"
#include "templates/doc_template.h"

namespace qel {

// The template a document names; null when the host has none. A host failure
// is written into block and raised as ErrorCode.
using TemplateLookup = std::function<CDocTemplatePtr(int32_t templateId, __QEL_ERROR_INFO& block)>;

// Where a rendered template goes: its lines in print order, and the end of
// each of its documents.
class TemplateOutput {
 public:
  virtual void Line(const std::string& line) = 0;
  virtual void DocumentEnd() = 0;

 protected:
  ~TemplateOutput() = default;
};

// What rendering reads besides the template and the document.
struct TemplateSources {
  const CQELFPCfg& settings;  // the payment means' names
  // The host's client record; false when the host refused it.
  std::function<bool(int32_t clientId, __QEL_CLIENT_INFO& client)> client;
  std::function<double(double amount)> roundMoney;  // the host's money rounding
  platform::RegionalSettings regional;
};

// Renders each CDoc of the template in turn into out: header, clients, goods
// lines with their discounts, receipt-wide discounts, total, tenders, the
// change last, footer. A client the host refuses raises ErrorCode 1, a
// pattern that ends with an opening tilde Exception.
void RenderTemplateDocument(const CDocTemplate& layout, const __QEL_DOCUMENT_PRINT_DATA& doc,
                            const TemplateSources& sources, TemplateOutput& out);

// A sale (type 1) or return (type 3) with its TemplateId. A template the host
// does not have, and a tender to pay that no payment mean lists, are refused
// before anything is printed. Nothing is written back into the document.
void PrintTemplateDocument(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc,
                           const TemplateLookup& findTemplate);

// A text document (type 7): its text lines in host order, then the footer;
// marked Fiscalized with the current date and time.
void PrintTextDocument(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);

}  // namespace qel
