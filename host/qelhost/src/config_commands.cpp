// The component's stored configuration, edited by the host between runs in
// place, key by key, so the text keeps the component's format and the
// passwords their protected form.
#include <cctype>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.h"
#include "config_text.h"
#include "host.h"
#include "qel/platform/ini_text.h"
#include "qel/platform/text.h"

namespace qel::host {
namespace {

// The cast to unsigned char matters: cp1251 letters lie above 0x7F and are negative where char is
// signed, and std::toupper is undefined for such values.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Returns a view into the caller's text, which must outlive the result. A carriage return is
// stripped at the end only, where a CRLF line leaves one.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Compares without regard to case or surrounding blanks, and whatever the section: " saPassword "
// counts. Masking and the refusal in ConfigSet both rely on this one test.
bool IsPasswordKey(std::string_view key) {
  const std::string upper = Upper(Trim(key));
  return upper == "PASSWORD" || upper == "SAPASSWORD";
}

// A name that the text can hold: no brackets, '=', ';' at the start, or line breaks.
bool UsableName(std::string_view name) {
  // An empty name is refused as well, and so is one that holds a NUL character.
  if (name.empty() || name.front() == ';') return false;
  for (char c : name)
    if (c == '[' || c == ']' || c == '=' || c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

struct Assignment {
  std::string section, key, value;  // cp1251
};

// Splits at the first dot and the first equals sign. In "GENERAL.TIMEMATCHDELTA=5" these are at 7
// and 22, so the key is the 14 characters from position 8. Later dots belong to the key and later
// equals signs to the value. "KEY=1.5" is refused, as its only dot comes after the equals sign.
bool ParseAssignment(const std::string& text, Assignment* out, std::string* problem) {
  const size_t dot = text.find('.');
  const size_t eq = text.find('=');
  if (dot == std::string::npos || eq == std::string::npos || dot > eq) {
    *problem = "expected SECTION.KEY=VALUE, got \"" + text + "\"";
    return false;
  }
  out->section = platform::Utf8ToCp1251(Trim(std::string_view(text).substr(0, dot)));
  out->key = platform::Utf8ToCp1251(Trim(std::string_view(text).substr(dot + 1, eq - dot - 1)));
  // Unlike the names, the value is not trimmed; blanks around it are passed on as typed.
  out->value = platform::Utf8ToCp1251(std::string_view(text).substr(eq + 1));
  if (!UsableName(out->section) || !UsableName(out->key)) {
    *problem = "not a usable section or key name: \"" + text.substr(0, eq) + "\"";
    return false;
  }
  return true;
}

// Converts the whole text to UTF-8 before splitting it, and drops the carriage return that getline
// leaves on CRLF lines.
void PrintText(Host& host, const std::string& cp1251) {
  std::istringstream lines(platform::Cp1251ToUtf8(cp1251));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    host.Print("  " + line);
  }
}

}  // namespace

// Goes line by line and copies everything but password values unchanged, including line ends.
// "PASSWORD=abc" followed by CRLF becomes "PASSWORD=******" followed by CRLF.
std::string MaskPasswords(const std::string& configText) {
  std::string masked;
  size_t start = 0;
  while (start < configText.size()) {
    size_t end = configText.find('\n', start);
    if (end == std::string::npos) end = configText.size();
    std::string_view line(configText.data() + start, end - start);
    const size_t eq = line.find('=');
    const bool comment = !Trim(line).empty() && Trim(line).front() == ';';
    if (!comment && eq != std::string_view::npos && IsPasswordKey(line.substr(0, eq))) {
      const bool cr = !line.empty() && line.back() == '\r';
      // An empty password stays visibly empty, so the reader can tell that none is set. Any other
      // value becomes six asterisks, which do not give away its length.
      const bool empty = Trim(line.substr(eq + 1)).empty();
      masked.append(line.substr(0, eq + 1));
      if (!empty) masked += "******";
      if (cr) masked += '\r';
    } else {
      masked.append(line);
    }
    // The last line may lack a line break, and none is added to it then.
    if (end < configText.size()) masked += '\n';
    start = end + 1;
  }
  return masked;
}

int ConfigShow(Host& host) {
  try {
    ConfigAccess access(host);
    bool stored = false;
    const std::string text = access.Load(&stored);
    host.Print(stored ? "stored configuration of component " + std::to_string(kComponentObjectId) + ":"
                      : "no configuration stored; the component starts from these defaults:");
    // The screen and the JSON detail both use this masked copy; the loaded text itself must not be
    // printed.
    const std::string masked = MaskPasswords(text);
    PrintText(host, masked);
    host.AddDetail("stored", stored);
    host.AddDetail("config", platform::Cp1251ToUtf8(masked));
    return 0;
  } catch (const std::exception& e) {
    host.Print(std::string("config show: ") + platform::Cp1251ToUtf8(e.what()));
    return 1;
  }
}

int ConfigSet(Host& host, const std::vector<std::string>& assignments) {
  // All assignments are parsed before the configuration is opened, so one bad entry stops the
  // command with nothing changed.
  std::vector<Assignment> parsed;
  for (const std::string& text : assignments) {
    Assignment a;
    std::string problem;
    if (!ParseAssignment(text, &a, &problem)) {
      host.Print("config set: " + problem);
      return 1;
    }
    // Values are written below as given, so a password set this way would be stored without the
    // protection that ConfigPassword applies.
    if (IsPasswordKey(a.key)) {
      host.Print("config set: " + platform::Cp1251ToUtf8(a.key) +
                 " is not set here; use `qelhost config password operator|admin`, which asks for it without echo");
      return 1;
    }
    parsed.push_back(std::move(a));
  }
  try {
    ConfigAccess access(host);
    // The changes are made in memory in the order given and stored once at the end, so a failure
    // on the way leaves the stored text as it was.
    platform::IniText ini(access.Load(nullptr));
    for (const Assignment& a : parsed) {
      ini.WriteString(a.section, a.key, a.value);
      // The value shown is read back from the edited text, not taken from the argument. These
      // lines appear before storing, so only "configuration stored" confirms the change.
      host.Print("  [" + platform::Cp1251ToUtf8(a.section) + "] " + platform::Cp1251ToUtf8(a.key) + "=" +
                 platform::Cp1251ToUtf8(ini.ReadString(a.section, a.key, "")));
    }
    if (!access.Store(ini.Save())) {
      host.Print("config set: the configuration could not be stored");
      return 1;
    }
    host.Print("configuration stored");
    return 0;
  } catch (const std::exception& e) {
    host.Print(std::string("config set: ") + platform::Cp1251ToUtf8(e.what()));
    return 1;
  }
}

int ConfigPassword(Host& host, const std::string& which) {
  const bool admin = which == "admin";
  // The command line admits only these two words, but the function is public and can be called
  // directly, so it checks again.
  if (!admin && which != "operator") {
    host.Print("config password: say operator or admin");
    return 1;
  }
  const char* key = admin ? "SAPASSWORD" : "PASSWORD";
  Terminal& terminal = host.terminal();
  const auto password = terminal.ReadSecret(std::string("new ") + which + " password: ");
  // No input and an empty entry are treated alike; a password cannot be cleared with this command.
  if (!password || password->empty()) {
    host.Print("config password: no password given, nothing changed");
    return 1;
  }
  // The second entry guards against typing errors that the missing echo would hide. Piped input,
  // such as "echo 30 |", supplies the password once and is not asked again.
  if (terminal.Interactive()) {
    const auto again = terminal.ReadSecret("again: ");
    if (!again || *again != *password) {
      host.Print("config password: the two entries differ, nothing changed");
      return 1;
    }
  }
  try {
    ConfigAccess access(host);
    // Converted to cp1251 before it is protected, so the comparison after reading back is between
    // two strings in the same encoding.
    const std::string plain = platform::Utf8ToCp1251(*password);
    platform::IniText ini(access.Load(nullptr));
    ini.WriteString("GENERAL", key, access.Protect(plain));
    const std::string text = ini.Save();
    // Read back as the component will, before anything is stored.
    std::string check;
    if (!access.OpenPassword(text, admin, &check) || check != plain) {
      host.Print("config password: the protected password does not read back; nothing changed");
      return 1;
    }
    if (!access.Store(text)) {
      host.Print("config password: the configuration could not be stored");
      return 1;
    }
    host.Print(std::string("the ") + which + " password is stored (protected)");
    return 0;
  } catch (const std::exception& e) {
    host.Print(std::string("config password: ") + platform::Cp1251ToUtf8(e.what()));
    return 1;
  }
}

}  // namespace qel::host
