// The operations the fiscal component registers with the host, each bound to
// its handler and run with the component's context.
#include "component/fiscal_component.h"
#include "documents/print_dispatch.h"
#include "operations/printer_attributes.h"
#include "operations/shift.h"
#include "operations/shift_totals.h"
#include "operations/tax_programming.h"
#include "operations/x_report.h"
#include "settings/reference_checks.h"
#include "templates/print_template.h"

namespace qel {

namespace {

using Handler = void (*)(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize);

template <void (*Run)(OperationContext&, PerformRequest*, void*, uint32_t)>
void WithContext(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize) {
  Run(fp.Context(), request, data, dataSize);
}

void TenderCheck(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize) {
  RunTenderCheck(fp.Settings(), fp.CheckedTenders, request->Error, fp.ObjectID, data, dataSize);
}

void TaxFilter(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize) {
  RunTaxFilter(fp.Settings(), request->Error, fp.ObjectID, data, dataSize);
}

// Template documents find their template among the component's.
void PrintDocument(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize) {
  NonFiscalRoutines nonFiscal;
  nonFiscal.templateDocument = [&fp](OperationContext& ctx, PerformRequest* r, __QEL_DOCUMENT_PRINT_DATA& doc) {
    PrintTemplateDocument(ctx, r, doc, [&fp](int32_t templateId, __QEL_ERROR_INFO& block) {
      return fp.DocTemplates.Find(templateId, &block);
    });
  };
  nonFiscal.textDocument = &PrintTextDocument;
  PrintDocumentOperation(fp.Context(), request, data, dataSize, nonFiscal);
}

void AcceptWithoutAction(CQELFP& fp, PerformRequest* request, void*, uint32_t) {
  SetSuccess(request->Error, fp.ObjectID);
}

struct Registration {
  const char* guid;
  Handler handler;
  // Runs under the operation lock; the accept-only operations never touch the
  // printer or the component's state and answer at once.
  bool locked = true;
};

// The host maps these GUIDs to operation numbers; the order is the host's view.
const Registration kRegistrations[] = {
    {"{FC85170C-AB69-434F-BBC8-361635975366}", &WithContext<&ReadPrinterAttributes>},
    {"{3F6538B9-87AF-4AF2-A465-B28543AA44D0}", &TenderCheck},
    {"{94D599F3-4531-4FEF-97D6-A6CFFD7A9F2A}", &WithContext<&ProgramTaxes>},
    {"{22F65BA6-A745-49E9-AFA6-B065A7991DB1}", &TaxFilter},
    {"{102E7781-7ADF-4B48-8D68-82A5BBF6588A}", &WithContext<&OpenShift>},
    {"{9A5F8369-EE8F-420B-B3C4-724DF3CDF4BC}", &WithContext<&CloseShift>},
    {"{84156EF3-6DB3-4313-9B4E-B8701B983243}", &WithContext<&ReadShiftTotals>},
    {"{8961C2F8-5251-4F06-9465-556DFE277A0D}", &PrintDocument},
    {"{9BE3E6A0-93DF-415C-9981-D70CD92F520F}", &WithContext<&PrintXReport>},
    {"{D8EA7DDD-0D26-4AB1-A2C0-A52B81CAB0AF}", &WithContext<&AnnulmentOperation>},
    {"{630BAA29-78B7-4EA8-BBCC-A92372CF2F49}", &AcceptWithoutAction, false},
    {"{820A4737-349A-4A66-9A69-FE05AAAC63C5}", &AcceptWithoutAction, false},
    {"{D3AA216D-EA25-4A2D-AC56-F85F1D8A4262}", &AcceptWithoutAction, false},
};

}  // namespace

void CQELFP::RegisterOperations() {
  Operations.Clear();
  for (const Registration& r : kRegistrations) {
    const Handler handler = r.handler;
    if (!r.locked) {
      AddOperation(r.guid, [this, handler](PerformRequest* request, void* data, uint32_t dataSize) {
        handler(*this, request, data, dataSize);
      });
      continue;
    }
    AddOperation(r.guid, [this, handler](PerformRequest* request, void* data, uint32_t dataSize) {
      // Operations of one component share the driver command members.
      OperationLock::Guard guard(Driver.RunLock);
      // Waited while the component was deactivated, suspended or destroyed:
      // nothing is done, as for a request that came after.
      if (!Initialised || !Active || Suspended) return;
      handler(*this, request, data, dataSize);
    });
  }
  Driver.DriverOperationID = ResolveOperationId(kDriverOperationGuidText);
}

}  // namespace qel
