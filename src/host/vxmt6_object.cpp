/*
 * Exposes the engine to automation clients through a reference-counted object and the factory that
 * makes it. A late-bound call is resolved by GetIDsOfNames and carried out by Invoke, which ends
 * in the same helpers as the direct interface methods. Array properties are read and written in
 * the shared session, and a new value is checked before it replaces the old one. Exceptions from
 * commands and checks become result codes plus a per-thread error text, which Invoke then moves
 * into the caller's EXCEPINFO.
 */
#include "host/vxmt6_object.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <exception>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/engine_error.h"

namespace vx::host {

namespace {

using namespace platform::automation;
using platform::Variant;
using platform::VarType;

const char* const kSource = "vexmont6.vxmt6";

// The loop stops at the end of the shorter text, so the final comparison is true only if both
// ended: "lance" against "lances" compares NUL with 's' and fails.
bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // casts.
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// The engine hands texts on as C strings (file names, layer names): a NUL
// would silently cut one short, so such a text never gets in. Arrays are
// one-dimensional; an array of arrays is as deep as any step reads.
void CheckNoNul(const Variant& v, const char* property, int depth) {
  // Texts are handled before the depth test, so a text inside an array of arrays, reached at depth
  // 2, is still accepted, while an array at that depth is refused even if empty.
  if (v.Type() == VarType::BSTR) {
    if (HasNul(v.ToString())) throw EngineError(std::string(property) + " refuses a text that contains a NUL character");
    return;
  }
  const platform::SafeArray* a = v.Array();
  if (!a) return;
  if (depth >= 2) throw EngineError(std::string(property) + " refuses arrays nested more than two deep");
  if (const auto* strings = a->Strings()) {
    for (const std::string& s : *strings) {
      if (HasNul(s)) throw EngineError(std::string(property) + " refuses a text that contains a NUL character");
    }
  } else if (const auto* items = a->Variants()) {
    for (const Variant& item : *items) CheckNoNul(item, property, depth + 1);
  }
}

// What the exchange properties may hold: the engine reads one-dimensional
// arrays only, so anything else is refused before it replaces a good value.
void CheckStorable(const Variant& v, const char* property) {
  if (const platform::SafeArray* a = v.Array()) {
    if (a->Dimensions() != 1) {
      throw EngineError(std::string(property) + " accepts one-dimensional arrays only (got " +
                        std::to_string(a->Dimensions()) + " dimensions)");
    }
  }
  CheckNoNul(v, property, 0);
}

// Records the message for this thread and passes the code through, so a catch block can return it
// in one statement.
HRESULT Fail(const std::exception& e, HRESULT code) {
  SetErrorInfo(kSource, e.what());
  return code;
}

class Tvxmt6 final : public Ivxmt6 {
 public:
  // Construction and destruction must stay paired in the module's count, which decides about
  // unloading and about freeing kept storage.
  Tvxmt6() { ModuleAddObject(); }
  Tvxmt6(const Tvxmt6&) = delete;
  Tvxmt6& operator=(const Tvxmt6&) = delete;

  HRESULT QueryInterface(const IID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // All three identities get the same pointer, and the reference added here belongs to the
    // caller.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_Ivxmt6) {
      *ppv = static_cast<Ivxmt6*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is copied to a local because refs_ no longer exists once the object has deleted
    // itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetTypeInfoCount(std::uint32_t* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }

  // Matches names without regard to case. An unknown name sets the overall result but does not
  // stop the loop, so every entry of ids is filled: for "LANCE" plus one further name, ids[0] is
  // valid, ids[1] is -1 and the call returns DISP_E_UNKNOWNNAME.
  HRESULT GetIDsOfNames(const IID&, const char* const* names, std::uint32_t count, std::uint32_t,
                        DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    static const struct {
      const char* name;
      DISPID id;
    } kMembers[] = {{"resultat", DISPID_resultat}, {"AXPoints", DISPID_AXPoints},   {"lance", DISPID_lance},
                    {"AXLignes", DISPID_AXLignes}, {"AXCalques", DISPID_AXCalques}, {"AXData", DISPID_AXData}};
    HRESULT hr = S_OK;
    for (std::uint32_t i = 0; i < count; ++i) {
      ids[i] = -1;
      // Only the first name is a member; the others would be argument names,
      // and lance's one argument is positional.
      if (i > 0) {
        hr = DISP_E_UNKNOWNNAME;
        continue;
      }
      bool found = false;
      for (const auto& m : kMembers) {
        if (names[i] && EqualsNoCase(names[i], m.name)) {
          ids[i] = m.id;
          found = true;
        }
      }
      if (!found) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

  HRESULT Invoke(DISPID member, const IID&, std::uint32_t, std::uint16_t flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep, std::uint32_t* argErr) override {
    DISPPARAMS none;
    // Absent parameters count as zero arguments: a property can still be read, while lance reports
    // a bad count.
    if (!params) params = &none;
    if (argErr) *argErr = 0;
    const bool get = flags & DISPATCH_PROPERTYGET;
    const bool put = flags & DISPATCH_PROPERTYPUT;
    const bool method = flags & DISPATCH_METHOD;

    // Stays in force when a known member is used in a way it lacks, such as a put on resultat.
    HRESULT hr = DISP_E_MEMBERNOTFOUND;
    if (member == DISPID_lance && method) {
      if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
      std::string text;
      try {
        text = params->rgvarg[0].ToString();
        // lance takes a C string, so "12", a NUL and "3" would otherwise run as command 12.
        if (HasNul(text)) throw EngineError("The command number given to lance contains a NUL character");
      } catch (const std::exception& e) {
        hr = Fail(e, E_UNEXPECTED);
        return ToException(hr, excep);
      }
      hr = lance(text.c_str());
    } else if (member == DISPID_resultat && get) {
      std::int32_t value = 0;
      hr = get_resultat(&value);
      if (result) *result = Variant(value);
    } else if (IsExchange(member)) {
      // The flags are bits and may be combined; a put wins over a get.
      if (put) {
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        hr = PutExchange(member, params->rgvarg[0]);
      } else if (get) {
        Variant value;
        hr = GetExchange(member, &value);
        if (result && Succeeded(hr)) *result = std::move(value);
      }
    }
    return ToException(hr, excep);
  }

  HRESULT get_resultat(std::int32_t* value) override {
    if (!value) return E_POINTER;
    *value = Session().resultat;
    return S_OK;
  }
  HRESULT lance(const char* nomprog) override {
    try {
      host::lance(nomprog ? nomprog : "");
      return S_OK;
    } catch (const NotImplementedError& e) {
      // NotImplementedError derives from std::exception too, so its handler has to come first or
      // the caller would see E_UNEXPECTED instead.
      return Fail(e, E_NOTIMPL);
    } catch (const std::exception& e) {
      return Fail(e, E_UNEXPECTED);
    }
  }
  HRESULT get_AXPoints(Variant* v) override { return GetExchange(DISPID_AXPoints, v); }
  HRESULT put_AXPoints(const Variant& v) override { return PutExchange(DISPID_AXPoints, v); }
  HRESULT get_AXLignes(Variant* v) override { return GetExchange(DISPID_AXLignes, v); }
  HRESULT put_AXLignes(const Variant& v) override { return PutExchange(DISPID_AXLignes, v); }
  HRESULT get_AXCalques(Variant* v) override { return GetExchange(DISPID_AXCalques, v); }
  HRESULT put_AXCalques(const Variant& v) override { return PutExchange(DISPID_AXCalques, v); }
  HRESULT get_AXData(Variant* v) override { return GetExchange(DISPID_AXData, v); }
  HRESULT put_AXData(const Variant& v) override { return PutExchange(DISPID_AXData, v); }

 private:
  // Private, so that an object can end only through Release.
  ~Tvxmt6() { ModuleReleaseObject(); }

  static bool IsExchange(DISPID id) {
    return id == DISPID_AXPoints || id == DISPID_AXLignes || id == DISPID_AXCalques || id == DISPID_AXData;
  }
  // Any id other than the first three falls to AXData, so Invoke asks IsExchange before it gets
  // here.
  static std::pair<Variant*, const char*> Slot(DISPID id) {
    SessionState& s = Session();
    switch (id) {
      case DISPID_AXPoints: return {&s.AXPoints, "AXPoints"};
      case DISPID_AXLignes: return {&s.AXLignes, "AXLignes"};
      case DISPID_AXCalques: return {&s.AXCalques, "AXCalques"};
      default: return {&s.AXData, "AXData"};
    }
  }
  static HRESULT GetExchange(DISPID id, Variant* out) {
    if (!out) return E_POINTER;
    *out = *Slot(id).first;
    return S_OK;
  }
  static HRESULT PutExchange(DISPID id, const Variant& v) {
    auto [slot, name] = Slot(id);
    try {
      // Throws before the assignment, so a refused value leaves the stored one as it was.
      CheckStorable(v, name);
      *slot = v;
      return S_OK;
    } catch (const std::exception& e) {
      return Fail(e, E_UNEXPECTED);
    }
  }

  // A late-bound caller sees a failed member as an exception with the
  // failure's code and description.
  static HRESULT ToException(HRESULT hr, EXCEPINFO* excep) {
    if (Succeeded(hr) || hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT) return hr;
    std::string source, description;
    // Reading also clears the record, even when the caller gave no EXCEPINFO, so this text cannot
    // turn up with a later failure. For a command that is not built in, scode holds E_NOTIMPL
    // while Invoke itself returns DISP_E_EXCEPTION.
    GetErrorInfo(source, description);
    if (excep) {
      excep->wCode = 0;
      excep->bstrSource = source.empty() ? kSource : source;
      excep->bstrDescription = description;
      excep->scode = hr;
    }
    return DISP_E_EXCEPTION;
  }

  // Starts at one: the creator owns the first reference.
  std::atomic<ULONG> refs_{1};
};

// Hands out objects without being counted itself, so its QueryInterface needs no AddRef and it
// does not keep the module loaded; LockServer is there for that.
class Tvxmt6ClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(const IID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a process-wide singleton; its count does not free it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Ivxmt6* obj = CreateTvxmt6();
    // The count goes from 1 to 2 here and back to 1 on Release, leaving the caller's reference. If
    // the interface is refused, Release takes it from 1 to 0 and the object is destroyed.
    const HRESULT hr = obj->QueryInterface(riid, ppv);
    obj->Release();
    return hr;
  }
  HRESULT LockServer(int lock) override {
    ModuleLock(lock != 0);
    return S_OK;
  }
};

}  // namespace

Ivxmt6* CreateTvxmt6() { return new Tvxmt6(); }

IClassFactory* Tvxmt6Factory() {
  // Built on the first call; C++ guarantees a single construction even when threads race.
  static Tvxmt6ClassFactory factory;
  return &factory;
}

}  // namespace vx::host
