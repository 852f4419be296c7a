#pragma once
// The component's document templates (DocTemplates) and their storage in the
// host database: a template row per ID with its texts, and the template file
// itself as a dump per language. Dumps are parsed in memory; a file is only
// read by an add or update and only written by an export.
//
// Two locks: one guards the list and is held only to copy or swap pointers;
// the other makes the host sequences (a fetch of every template, an add, an
// update, a remove) run one at a time, so that a fetch never interleaves with
// a change. Boxes are shown with neither held.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/component_services.h"
#include "framework/error_codes.h"
#include "qel/template_records.h"
#include "templates/template_store.h"

namespace qel {

// Largest template the module reads or stores. A template file is a few
// kilobytes; a larger size is damage and is refused unread rather than
// allocated.
inline constexpr uint32_t kMaxTemplateSize = 1024 * 1024;

class CTemplateStorage final : public TemplateStore {
 public:
  explicit CTemplateStorage(ComponentServices& services) : services_(services) {}
  CTemplateStorage(const CTemplateStorage&) = delete;
  CTemplateStorage& operator=(const CTemplateStorage&) = delete;

  // ---- the component's template operations ----
  // Rebuilds DocTemplates, the host's names, descriptions and type sets
  // winning over the files'. False when the host refused the component key
  // (the list stays). Host failures are raised as ErrorCode, with the status
  // record (holding the raised code) copied into failure when given.
  bool RefreshTemplates(__QEL_ERROR_INFO* failure = nullptr);
  // A loaded template, else DocTemplates rebuilt (the files' own names) and
  // searched again; null when none has the ID. Raises as RefreshTemplates.
  CDocTemplatePtr FindTemplate(int32_t templateId, __QEL_ERROR_INFO* failure = nullptr);
  // Stores a parsed template (TemplateId -1) with the bytes it was parsed
  // from as a new template and appends it to DocTemplates.
  bool AddTemplate(CDocTemplate parsed, const std::string& bytes);
  // Stores the bytes as the template's language of parsed.TemplateId.
  bool UpdateTemplate(const CDocTemplate& parsed, const std::string& bytes);
  // Only a loaded template (one of this component's) is removed.
  bool RemoveTemplate(int32_t templateId);
  bool ExportTemplate(int32_t templateId, const std::string& path);
  // A copy of DocTemplates.
  CDocTemplates Templates() const;

  // ---- TemplateStore ----
  bool Refresh() override;
  std::vector<TemplateListEntry> List() const override;
  CDocTemplatePtr Find(int32_t templateId, __QEL_ERROR_INFO* failure = nullptr) override {
    return FindTemplate(templateId, failure);
  }
  bool AddFromFile(const std::string& path) override;
  TemplateUpdate UpdateFromFile(int32_t templateId, const std::string& path) override;
  bool ExportToFile(int32_t templateId, const std::string& path) override { return ExportTemplate(templateId, path); }
  bool Remove(int32_t templateId) override { return RemoveTemplate(templateId); }

 private:
  enum class Change { Add, Update };
  CDocTemplatePtr Loaded(int32_t templateId) const;
  // Fetches every template of the component; the list is replaced once the
  // host has said which templates there are. False when the component key
  // was refused (the list stays).
  bool Fetch(bool hostTexts, __QEL_ERROR_INFO* failure);
  bool Store(Change change, CDocTemplate parsed, const std::string& bytes);
  // Runs a change or an export; a failure is shown with the operation's
  // message and turns into false.
  template <typename Body>
  bool Reported(const FiscalError& operation, Body&& body);

  ComponentServices& services_;
  std::mutex hostSequence_;
  mutable std::mutex listLock_;
  CDocTemplates docTemplates_;
};

}  // namespace qel
