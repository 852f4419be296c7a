#pragma once
// COM basics: BSTR, GUID text, reference helpers, creation of in-process servers.
#include <string>
#include <utility>

#include "qel/com_types.h"

namespace qel::platform {

// BSTR functions (the OS's on Windows, our own on POSIX: length-prefixed UTF-16).
BSTR AllocBstr(const QEL_OLECHAR* text);
BSTR AllocBstrLen(const QEL_OLECHAR* text, unsigned length);
void FreeBstr(BSTR text);
unsigned BstrLen(BSTR text);
BSTR BstrFromCp1251(const std::string& text);
std::string BstrToCp1251(BSTR text);  // null gives ""

// Braced upper-case text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string GuidToText(const GUID& guid);
bool GuidFromText(const std::string& text, GUID* guid);  // braces required, any case

// COM creation: on Windows the OS's CoCreateInstance; on POSIX the in-process
// server com/{CLSID}.so in the directory of the calling module (callerAddress),
// then in the installed lib/qel/com/, through its DllGetClassObject.
HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object,
                       const void* callerAddress);
HRESULT RunObject(IUnknown* object);  // OleRun; S_OK on POSIX
// Per-thread COM start and stop (no-ops on POSIX).
bool ComInitializeThread();
void ComUninitializeThread();

// Owning interface pointer.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* p) : p_(p) {}  // takes over one reference
  ComPtr(const ComPtr& o) : p_(o.p_) { if (p_) p_->AddRef(); }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) { std::swap(p_, o.p_); return *this; }
  ~ComPtr() { Reset(); }
  void Reset() { if (p_) std::exchange(p_, nullptr)->Release(); }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** Put() { Reset(); return &p_; }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  T* Detach() { return std::exchange(p_, nullptr); }
 private:
  T* p_ = nullptr;
};

// Owning BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::string& cp1251) : b_(BstrFromCp1251(cp1251)) {}
  ~Bstr() { FreeBstr(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR Get() const { return b_; }
  BSTR* Put() { FreeBstr(b_); b_ = nullptr; return &b_; }
  std::string ToCp1251() const { return BstrToCp1251(b_); }
 private:
  BSTR b_ = nullptr;
};

}  // namespace qel::platform
