#pragma once
// What the settings dialog and template printing see of the component's
// document templates. Every call may come from any thread at any time: the
// list is guarded, and a template handed out stays valid (and unchanged)
// however the list changes afterwards.
//
// Failures of adding, updating, removing and exporting are shown to the user
// by the store itself (message boxes of the component); the answers only say
// whether the step was done.
#include <cstdint>
#include <string>
#include <vector>

#include "qel/host_records.h"
#include "templates/doc_template.h"

namespace qel {

// One loaded template as the dialog lists it.
struct TemplateListEntry {
  int32_t TemplateId = -1;
  std::string Name;         // Description: after a refresh the host's, in the current language
  std::string Description;  // Description2
  int32_t TypeSet = 0;
  bool operator==(const TemplateListEntry&) const = default;
};

enum class TemplateUpdate {
  Stored,          // the file's language of the template is stored
  Failed,          // reported to the user; nothing changed
  TypeSetDiffers,  // the file is of another type set: nothing done, nothing reported
  NotLoaded,       // the ID is none of the loaded templates: nothing done
};

class TemplateStore {
 public:
  virtual ~TemplateStore() = default;

  // Rebuilds the list from the host database. False when that failed: the
  // list then holds what was loaded before the failure (the old list when the
  // host could not even say which templates there are).
  virtual bool Refresh() = 0;
  // The loaded templates, in host order.
  virtual std::vector<TemplateListEntry> List() const = 0;
  // The template with that ID: a loaded one, else the list is rebuilt from
  // the host. Null when the host has no such template of this component. A
  // host failure is raised as ErrorCode; with failure given, the host's status
  // record (code, class and text) is copied there first.
  virtual CDocTemplatePtr Find(int32_t templateId, __QEL_ERROR_INFO* failure = nullptr) = 0;
  // Stores a template file as a new template of this component and lists it.
  virtual bool AddFromFile(const std::string& path) = 0;
  // Stores a template file as another language (or a new text) of a loaded
  // template, when the file has that template's type set.
  virtual TemplateUpdate UpdateFromFile(int32_t templateId, const std::string& path) = 0;
  // Writes a loaded template's stored text, in the current language, to a
  // file, byte for byte.
  virtual bool ExportToFile(int32_t templateId, const std::string& path) = 0;
  // Deletes a loaded template from the host database and from the list.
  virtual bool Remove(int32_t templateId) = 0;
};

}  // namespace qel
