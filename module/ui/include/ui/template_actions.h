#pragma once
// What the templates tab of the property page does with the component's
// document templates. The component gives it over its template storage; the
// page holds no template itself.
#include <cstdint>
#include <string>
#include <vector>

namespace qel::ui {

struct TemplateEntry {
  int32_t templateId = -1;
  int32_t typeSet = -1;
  std::string description;   // cp1251
  std::string description2;  // cp1251
};

class TemplateActions {
 public:
  virtual ~TemplateActions() = default;
  // The loaded templates, in list order.
  virtual std::vector<TemplateEntry> List() = 0;
  // Reloads the list from the host; raises on failure (the list then holds
  // what the failed refresh left).
  virtual void Refresh() = 0;
  // The template a file holds, parsed as a new one (TemplateId -1,
  // TypeSet -1 unless the file names one).
  virtual TemplateEntry ReadFile(const std::string& path) = 0;
  // Stores the file as a new template; reports its own failures.
  virtual void LoadFromFile(const std::string& path) = 0;
  // Stores the file as another language of a stored template; reports its
  // own failures.
  virtual void UpdateFromFile(int32_t templateId, const std::string& path) = 0;
  // Writes the stored template to a file; reports its own failures.
  virtual void SaveToFile(int32_t templateId, const std::string& path) = 0;
  // Deletes a stored template; reports its own failures.
  virtual void Remove(int32_t templateId) = 0;
};

}  // namespace qel::ui
