#pragma once
// The COM basics the driver interface needs. On Windows they are the OS's;
// elsewhere a minimal set with the same layout (BSTR is UTF-16, length-prefixed,
// supplied by the platform layer).
#include "qel/guid.h"
#include "qel/qel_call.h"

#if defined(_WIN32)
#include <windows.h>
#include <oaidl.h>
#include <objbase.h>
#include <oleauto.h>
typedef WCHAR QEL_OLECHAR;
namespace qel {
// The IDispatch argument types, so that one implementation builds on both.
using DispTypeInfo = ITypeInfo;
using DispParams = DISPPARAMS;
using DispVariant = VARIANT;
using DispException = EXCEPINFO;
}  // namespace qel
#else
#include <cstdint>
typedef int32_t HRESULT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint16_t WORD;
typedef uint32_t LCID;
typedef int32_t DISPID;
typedef int16_t VARIANT_BOOL;
typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;
typedef OLECHAR* LPOLESTR;
typedef char16_t QEL_OLECHAR;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10

struct IUnknown {
  virtual HRESULT QEL_CALL QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG QEL_CALL AddRef() = 0;
  virtual ULONG QEL_CALL Release() = 0;
};

namespace qel {
// The IDispatch argument types, so that one implementation builds on both.
// Only the slots matter here: nothing in this system calls through IDispatch.
using DispTypeInfo = void;
using DispParams = void;
using DispVariant = void;
using DispException = void;
}  // namespace qel

struct IDispatch : IUnknown {
  virtual HRESULT QEL_CALL GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT QEL_CALL GetTypeInfo(UINT index, LCID lcid, qel::DispTypeInfo** typeInfo) = 0;
  virtual HRESULT QEL_CALL GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT QEL_CALL Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, qel::DispParams* params,
                                  qel::DispVariant* result, qel::DispException* exception, UINT* argError) = 0;
};

struct IClassFactory : IUnknown {
  virtual HRESULT QEL_CALL CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT QEL_CALL LockServer(int lock) = 0;
};

constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
#endif

// Entry points of an in-process COM server.
typedef HRESULT(QEL_CALL* QEL_DLL_GET_CLASS_OBJECT)(REFCLSID clsid, REFIID riid, void** object);
typedef HRESULT(QEL_CALL* QEL_DLL_CAN_UNLOAD_NOW)();
