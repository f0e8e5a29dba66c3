#pragma once
// COM-shaped interfaces of our own: what an in-process automation server and
// a late-bound client need to meet (identity, reference counting, dispatch,
// class factory, error information). The vtable order is that of the
// platform's, so an interface's slot numbers mean the same here.
#include <cstdint>
#include <string>

#include "platform/variant/variant.h"

namespace vx::platform::automation {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;
using ULONG = std::uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);

inline bool Failed(HRESULT hr) { return hr < 0; }
inline bool Succeeded(HRESULT hr) { return hr >= 0; }

constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr std::uint16_t DISPATCH_METHOD = 1;
constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
  bool operator==(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" upper case, and back.
std::string GuidToString(const GUID& g);
bool GuidFromString(const std::string& text, GUID& out);

extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;
extern const IID IID_NULL;

struct DISPPARAMS {
  Variant* rgvarg = nullptr;            // arguments in reverse order
  DISPID* rgdispidNamedArgs = nullptr;  // DISPID_PROPERTYPUT for a put
  std::uint32_t cArgs = 0;
  std::uint32_t cNamedArgs = 0;
};

struct EXCEPINFO {
  std::uint16_t wCode = 0;
  std::string bstrSource;
  std::string bstrDescription;
  HRESULT scode = S_OK;
};

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IDispatch : public IUnknown {
 public:
  virtual HRESULT GetTypeInfoCount(std::uint32_t* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(std::uint32_t iTInfo, std::uint32_t lcid, void** ppTInfo) = 0;
  virtual HRESULT GetIDsOfNames(const IID& riid, const char* const* rgszNames, std::uint32_t cNames,
                                std::uint32_t lcid, DISPID* rgDispId) = 0;
  virtual HRESULT Invoke(DISPID dispIdMember, const IID& riid, std::uint32_t lcid, std::uint16_t wFlags,
                         DISPPARAMS* pDispParams, Variant* pVarResult, EXCEPINFO* pExcepInfo,
                         std::uint32_t* puArgErr) = 0;

 protected:
  ~IDispatch() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, const IID& riid, void** ppv) = 0;
  virtual HRESULT LockServer(int fLock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The error information of the last failed call on this thread (the
// automation runtime's SetErrorInfo/GetErrorInfo pair).
void SetErrorInfo(const std::string& source, const std::string& description);
bool GetErrorInfo(std::string& source, std::string& description);  // and clears it

// The server module: counts live objects and locks for DllCanUnloadNow.
void ModuleAddObject();
void ModuleReleaseObject();
void ModuleLock(bool lock);
bool ModuleCanUnload();

// Signatures of the exported entry points, for clients that resolve them.
using DllGetClassObjectFn = HRESULT (*)(const CLSID*, const IID*, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllInstallFn = HRESULT (*)(int, const char*);

}  // namespace vx::platform::automation
