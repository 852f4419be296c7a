#pragma once
// The host library functions the module calls, behind a table so that the
// module binds the real imports (exports.cpp) and tests bind fakes. Members
// carry the names of the functions in qel/host_libraries.h.
#include "qel/host_libraries.h"

// Every imported function, in the order of qel/host_libraries.h.
#define QEL_HOST_LIBRARY_FUNCTIONS(X)                                                                   \
  /* QELDBLIB */                                                                                        \
  X(EnumTenders) X(EnumTaxes) X(EnumTaxSchemas) X(EnumMyDocTemplates) X(GetTenderInfo) X(GetTaxInfo)    \
  X(GetTaxSchemaInfo) X(GetTaxSchema) X(GetDocTemplateInfo) X(GetDocTemplateSize) X(GetDocTemplateDump) \
  X(StartTransaction) X(AddNewDocTemplate) X(UpdateDocTemplate) X(SetDocTemplateDump)                   \
  X(DeleteDocTemplate) X(CommitTransaction) X(RollbackTransaction) X(UpdateQELComponentInfo)            \
  X(GetPOSID) X(GetUserInfo) X(GetClientInfoEx) X(GetPolicyScriptInfo) X(GetRegisteredComponentInfo)    \
  X(GetFiscalInfo) X(GetQELValutaInfo)                                                                  \
  /* QELXLIB */                                                                                         \
  X(LoadMessageTextEx) X(LoadErrorInfoTextEx) X(QELStrIns) X(QELRoundMoney) X(GetQELInfDir)             \
  X(GetGUIInfFile) X(IniSectionExistsEx) X(LoadIntAttrEx) X(LoadFontAttrEx) X(LoadFontAttr2DefEx)       \
  X(ValidateColor) X(GetShellWidth) X(GetBitsPerPixel) X(GetTouchScreenMode) X(GetQELLangCharset)       \
  X(GetFileInfo) X(QELStringToRichEdit) X(OnShowModal) X(OnHideModal)

namespace qel {

struct HostLibraries {
#define QEL_HOST_LIBRARY_MEMBER(name) decltype(&::name) name;
  QEL_HOST_LIBRARY_FUNCTIONS(QEL_HOST_LIBRARY_MEMBER)
#undef QEL_HOST_LIBRARY_MEMBER
};

// The table in use. Until one is installed it is NoHostLibraries().
const HostLibraries& HostLibs();
// Installs a table (kept by pointer, must outlive its use); nullptr goes back
// to NoHostLibraries().
void SetHostLibraries(const HostLibraries* libraries);

// "No host libraries": LoadMessageTextEx gives the default text,
// QELRoundMoney the amount unchanged, LoadIntAttrEx the default; every other
// function refuses (false, 0, nothing filled). Tests start their fakes from it.
HostLibraries NoHostLibraries();

// The real imports of QELDBLIB and QELXLIB. Defined in its own file so that
// only what references it needs the host libraries at link time.
const HostLibraries& RealHostLibraries();

}  // namespace qel
