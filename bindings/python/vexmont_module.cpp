// Native half of the `vexmont` client: ProgID resolution, library loading,
// the dispatch calls and the conversions between Python values and
// automation values.
#include <dlfcn.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/com.h"
#include "platform/registry/registry.h"
#include "platform/variant/variant.h"

namespace py = pybind11;
using namespace vx::platform;
using namespace vx::platform::automation;

namespace {

// Borrowed pointer to the ComError type, null until the module initialiser sets it. The static
// object there keeps the type alive.
PyObject* gComError = nullptr;

// The engine keeps its state process-wide and its object is
// apartment-threaded: every call into it, from any Python thread, goes
// through this one lock. Recursive, so that Python code run while a value is
// converted may itself use the engine from the same thread.
std::recursive_mutex gEngineMutex;

// Taken with the GIL released, so that a thread waiting here never blocks
// the thread that holds the engine from getting the GIL back.
class EngineLock {
 public:
  // The caller must hold the GIL. It is taken back at the end of this constructor, with the engine
  // mutex already held; that cannot deadlock, because threads waiting for the mutex here have
  // given the GIL up.
  EngineLock() {
    py::gil_scoped_release release;
    lock_ = std::unique_lock<std::recursive_mutex>(gEngineMutex);
  }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);  // E_INVALIDARG

// Leaves a ComError pending in Python without throwing, so it serves both RaiseCom and the
// exception translator. The GIL must be held.
void SetComError(HRESULT hr, const std::string& description) {
  py::object err = py::reinterpret_borrow<py::object>(gComError);
  py::object exc = err(description);
  // Going through uint32 keeps the code positive in Python: 0x80070057 reads as 2147942487, not as
  // a negative number.
  exc.attr("hresult") = static_cast<long long>(static_cast<std::uint32_t>(hr));
  exc.attr("description") = description;
  PyErr_SetObject(gComError, exc.ptr());
}

// error_already_set picks up the error just made pending and carries it through the C++ frames, so
// locks and variants unwind before Python sees it.
[[noreturn]] void RaiseCom(HRESULT hr, const std::string& description) {
  SetComError(hr, description);
  throw py::error_already_set();
}

// --- Python to Variant ------------------------------------------------------

// The exchange arrays are one-dimensional: an array may hold arrays, but
// nothing deeper means anything to the engine. The bound also stops a
// self-referencing list before it exhausts the stack.
constexpr int kMaxNesting = 2;

// Declared early because the array converters call it for their items and it calls them for nested
// arrays.
Variant ToVariant(const py::handle& obj, int depth);

// Python's bool is a subclass of int; without the second test True would travel as the number 1.
bool IsPlainInt(const py::handle& o) { return py::isinstance<py::int_>(o) && !py::isinstance<py::bool_>(o); }

long long ToLongLong(const py::handle& o) {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(o.ptr(), &overflow);
  if (overflow != 0) {
    RaiseCom(kInvalidArg, "the integer " + std::string(py::str(o)) + " is too large for the engine");
  }
  // -1 is both a legal value and the error return, so only a pending Python error tells them
  // apart.
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

// A NUL inside a text would cut it short at the engine, which reads C
// strings in places: the text is refused instead of being truncated.
std::string ToUtf8(const py::handle& o, const char* what) {
  Py_ssize_t size = 0;
  // The buffer belongs to the Python string, hence the copy below. Its length is used instead of a
  // terminator, so that an embedded NUL is still there to be found.
  const char* data = PyUnicode_AsUTF8AndSize(o.ptr(), &size);
  if (!data) {
    // The pending encoding error is dropped so that the caller gets a ComError instead.
    PyErr_Clear();
    RaiseCom(kInvalidArg, std::string(what) + " is not valid Unicode (a lone surrogate cannot be encoded as UTF-8)");
  }
  std::string text(data, static_cast<std::size_t>(size));
  if (text.find('\0') != std::string::npos) {
    RaiseCom(kInvalidArg, std::string(what) + " contains a NUL character");
  }
  return text;
}

// Integers outside 32 bits travel as doubles: 3000000000 becomes 3000000000.0. Above 2^53 the
// double may round, and beyond 64 bits ToLongLong refuses the value.
Variant IntVariant(const py::handle& o) {
  const long long v = ToLongLong(o);
  if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
    return Variant(static_cast<std::int32_t>(v));
  }
  return Variant(static_cast<double>(v));
}

// Float and integer arrays are flattened through doubles; any other kind, booleans and texts
// included, is converted item by item. The depth received already counts this array.
Variant NumpyToVariant(const py::array& arr, int depth) {
  const py::dtype dt = arr.dtype();
  const char kind = dt.kind();
  std::vector<std::size_t> extents;
  for (py::ssize_t d = 0; d < arr.ndim(); ++d) extents.push_back(static_cast<std::size_t>(arr.shape(d)));
  SafeArray out(VarType::Variant, 0);
  if (kind == 'f' || kind == 'i' || kind == 'u') {
    // c_style makes the data contiguous in row order, so a transposed or strided array can be read
    // straight through flat.data().
    auto flat = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(arr);
    if (!flat) throw py::error_already_set();
    DoubleVector values(flat.data(), flat.data() + flat.size());
    if (kind != 'f') {
      // One type is chosen for the whole array: a single value outside 32 bits turns all of them
      // into doubles. The test on doubles is exact for this range, since a double holds every
      // 32-bit integer.
      bool fits = true;
      for (double v : values) {
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
          fits = false;
        }
      }
      if (fits) {
        std::vector<std::int32_t> ints(values.begin(), values.end());
        out = SafeArray::FromInts(std::move(ints));
      } else {
        out = SafeArray::FromDoubles(std::move(values));
      }
    } else {
      out = SafeArray::FromDoubles(std::move(values));
    }
  } else {
    std::vector<Variant> items;
    // An object array may hold lists or arrays, so its items go back through ToVariant with the
    // raised depth and meet the nesting bound.
    py::object flat = arr.attr("ravel")();
    for (const py::handle& item : flat.attr("tolist")()) items.push_back(ToVariant(item, depth));
    out = SafeArray::FromVariants(std::move(items));
  }
  // A 2 by 3 array travels as six values in row order with the extents 2 and 3.
  if (arr.ndim() != 1) out.SetExtents(std::move(extents));
  return Variant(std::move(out));
}

// A first pass finds the narrowest common type, and the branches below try integers, doubles,
// texts and then mixed variants. An empty sequence matches none of the typed cases and becomes an
// empty variant array.
Variant SequenceToVariant(const py::sequence& seq, int depth) {
  const std::size_t n = seq.size();
  bool allFloat = n > 0, allInt = n > 0, allStr = n > 0;
  for (const py::handle& item : seq) {
    const bool isFloat = py::isinstance<py::float_>(item);
    const bool isInt = IsPlainInt(item);
    // Integers count as floats here, so [1, 2.5] becomes doubles, while [1, True] falls through to
    // variants because a bool is neither.
    allFloat = allFloat && (isFloat || isInt);
    allInt = allInt && isInt;
    allStr = allStr && py::isinstance<py::str>(item);
  }
  if (allInt) {
    std::vector<std::int32_t> ints;
    ints.reserve(n);
    bool fits = true;
    for (const py::handle& item : seq) {
      const long long v = ToLongLong(item);
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) fits = false;
      // The cast may change a value outside the range, but fits is then false and the whole vector
      // is discarded.
      ints.push_back(static_cast<std::int32_t>(v));
    }
    // When one integer is too wide, control falls to the next branch, since allInt implies
    // allFloat: [1, 3000000000] is sent as doubles.
    if (fits) return Variant(SafeArray::FromInts(std::move(ints)));
  }
  if (allFloat) {
    DoubleVector values;
    values.reserve(n);
    for (const py::handle& item : seq) {
      values.push_back(IsPlainInt(item) ? static_cast<double>(ToLongLong(item)) : item.cast<double>());
    }
    return Variant(SafeArray::FromDoubles(std::move(values)));
  }
  if (allStr) {
    std::vector<std::string> values;
    values.reserve(n);
    for (const py::handle& item : seq) values.push_back(ToUtf8(item, "a text in the array"));
    return Variant(SafeArray::FromStrings(std::move(values)));
  }
  std::vector<Variant> items;
  items.reserve(n);
  for (const py::handle& item : seq) items.push_back(ToVariant(item, depth));
  return Variant(SafeArray::FromVariants(std::move(items)));
}

Variant ToVariant(const py::handle& obj, int depth) {
  if (obj.is_none()) return Variant();
  if (py::isinstance<py::bool_>(obj)) return Variant(obj.cast<bool>());
  if (IsPlainInt(obj)) return IntVariant(obj);
  if (py::isinstance<py::float_>(obj)) return Variant(obj.cast<double>());
  if (py::isinstance<py::str>(obj)) return Variant(ToUtf8(obj, "the text"));
  const bool isArray = py::isinstance<py::array>(obj);
  if (isArray || py::isinstance<py::list>(obj) || py::isinstance<py::tuple>(obj)) {
    // The outer list arrives with depth 0 and its items with 1, so [[1]] passes; in [[[1]]] the
    // innermost list arrives with depth 2 and is refused.
    if (depth >= kMaxNesting) {
      RaiseCom(kInvalidArg,
               "arrays nested more than " + std::to_string(kMaxNesting) +
                   " deep (or an array that contains itself) cannot be passed to the engine: its arrays are one-dimensional");
    }
    if (isArray) return NumpyToVariant(py::reinterpret_borrow<py::array>(obj), depth + 1);
    return SequenceToVariant(py::reinterpret_borrow<py::sequence>(obj), depth + 1);
  }
  // numpy scalars and other numbers
  if (py::hasattr(obj, "dtype") && py::hasattr(obj, "item")) {
    py::object item = obj.attr("item")();
    // Some numpy scalars return themselves from item(). The depth does not rise on this path, so
    // without this test the recursion would not end.
    if (py::hasattr(item, "dtype")) throw py::type_error("cannot pass this numpy value to the engine");
    return ToVariant(item, depth);
  }
  throw py::type_error("cannot pass a value of type " + std::string(py::str(obj.get_type().attr("__name__"))) +
                       " to the engine: use numbers, strings, lists, tuples or numpy arrays");
}

// --- Variant to Python ------------------------------------------------------

py::object FromVariant(const Variant& v) {
  switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null: return py::none();
    case VarType::I4: return py::int_(v.ToInt());
    case VarType::R8: return py::float_(v.ToDouble());
    case VarType::Bool: return py::bool_(v.ToBool());
    case VarType::BSTR: return py::str(v.ToString());
    default: break;
  }
  // Only arrays are expected past the switch; a value of another type that holds no array becomes
  // None.
  const SafeArray* a = v.Array();
  if (!a) return py::none();
  // Doubles come back as a one-dimensional numpy array with its own copy of the data, so it
  // outlives the variant. Other arrays become lists, converted item by item.
  if (const auto* d = a->Doubles()) {
    py::array_t<double> out(static_cast<py::ssize_t>(d->size()));
    if (!d->empty()) std::memcpy(out.mutable_data(), d->data(), d->size() * sizeof(double));
    return out;
  }
  py::list out;
  for (std::size_t i = 0; i < a->Count(); ++i) out.append(FromVariant(a->At(i)));
  return out;
}

// --- The server library and the object --------------------------------------

DllGetClassObjectFn LoadServer(const std::string& path) {
  // Handles are kept for the life of the process and not closed, because live objects still run
  // code from their library. Create calls this under the engine lock, which also guards the map.
  static std::map<std::string, void*> loaded;
  void*& handle = loaded[path];
  if (!handle) {
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, rather than in a
    // later call. RTLD_LOCAL keeps the library's symbols out of the lookups of others.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      // The lookup above inserted a null entry; removing it leaves only loaded libraries in the
      // map.
      loaded.erase(path);
      RaiseCom(E_FAIL, std::string("Cannot load the engine library: ") + dlerror());
    }
  }
  auto fn = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  if (!fn) RaiseCom(E_FAIL, "The library " + path + " is not an in-process server (no DllGetClassObject)");
  return fn;
}

// Owns one reference to the automation object, taken over from the creator without an AddRef and
// given back in the destructor.
class PyDispatch {
 public:
  PyDispatch(IDispatch* disp, std::string progid) : disp_(disp), progid_(std::move(progid)) {}
  ~PyDispatch() {
    if (disp_) {
      EngineLock lock;
      disp_->Release();
    }
  }
  // A copy would release the same reference twice.
  PyDispatch(const PyDispatch&) = delete;
  PyDispatch& operator=(const PyDispatch&) = delete;

  // An unknown name raises AttributeError, Python's usual answer for a missing member. The NUL
  // test comes before ToUtf8, which would report it as a ComError instead.
  DISPID GetId(const py::str& pyName) {
    // No member has a NUL in its name; cut there, the name would be another's.
    if (PyUnicode_FindChar(pyName.ptr(), 0, 0, PY_SSIZE_T_MAX, 1) >= 0) {
      throw py::attribute_error("the object " + progid_ + " has no member with a NUL character in its name");
    }
    const std::string name = ToUtf8(pyName, "the member name");
    const char* names[] = {name.c_str()};
    DISPID id = -1;
    HRESULT hr;
    {
      EngineLock lock;
      hr = disp_->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    }
    if (Failed(hr)) throw py::attribute_error("the object " + progid_ + " has no member \"" + name + "\"");
    return id;
  }

  py::object Invoke(DISPID id, int flags, const py::list& args) {
    // Held from the conversion of the arguments to that of the result, so no other thread's engine
    // call comes in between.
    EngineLock lock;
    std::vector<Variant> argv;
    for (const py::handle& a : args) argv.push_back(ToVariant(a, 0));
    // For a put with the arguments index and value, the value lands in rgvarg[0], the place that
    // the single named argument below refers to.
    std::reverse(argv.begin(), argv.end());  // dispatch arguments travel last first
    DISPPARAMS params;
    DISPID putId = DISPID_PROPERTYPUT;
    params.rgvarg = argv.data();
    params.cArgs = static_cast<std::uint32_t>(argv.size());
    if (flags & DISPATCH_PROPERTYPUT) {
      // Automation requires the new value of a property put to be named DISPID_PROPERTYPUT. putId,
      // like argv, must stay alive until Invoke returns.
      params.rgdispidNamedArgs = &putId;
      params.cNamedArgs = 1;
    }
    Variant result;
    EXCEPINFO excep;
    std::uint32_t argErr = 0;
    HRESULT hr;
    {
      // Dialogs may run inside the call; other Python threads go on meanwhile
      // (and wait at the engine lock if they call the engine).
      py::gil_scoped_release release;
      hr = disp_->Invoke(id, IID_NULL, 0, static_cast<std::uint16_t>(flags), &params, &result, &excep, &argErr);
    }
    // Here the engine supplied its own code and text, which replace the generic DISP_E_EXCEPTION.
    // Other failures carry only the HRESULT, so a text is chosen for them below.
    if (hr == DISP_E_EXCEPTION) RaiseCom(excep.scode, excep.bstrDescription);
    if (Failed(hr)) {
      std::string what = hr == DISP_E_MEMBERNOTFOUND ? "member not found or not writable"
                         : hr == DISP_E_BADPARAMCOUNT ? "wrong number of arguments"
                                                      : "call failed";
      RaiseCom(hr, what);
    }
    return FromVariant(result);
  }

  const std::string& ProgId() const { return progid_; }

 private:
  IDispatch* disp_;
  std::string progid_;
};

// Follows the registration from class name to CLSID, from CLSID to library path, then asks that
// library for a class factory and the factory for the object. Each step that fails raises a
// ComError of its own.
std::unique_ptr<PyDispatch> Create(const py::str& pyProgid) {
  const std::string progid = ToUtf8(pyProgid, "the class name");
  EngineLock lock;
  registry::Store& store = registry::Store::Current();
  const std::string advice = " Run `vxregsvr /i <prefix>/lib/libvxmt60.so` to register the engine.";
  const auto clsidText = store.ReadString("Software\\Classes\\" + progid + "\\CLSID", "");
  CLSID clsid{};
  if (!clsidText || !GuidFromString(*clsidText, clsid)) {
    RaiseCom(static_cast<HRESULT>(0x800401F3u),  // CO_E_CLASSSTRING: invalid class string
             "The class \"" + progid + "\" is not registered in " + store.Path() + "." + advice);
  }
  // The key reuses the CLSID text exactly as it was read, not one formatted again from the parsed
  // value.
  const auto lib = store.ReadString("Software\\Classes\\CLSID\\" + *clsidText + "\\InprocServer32", "");
  if (!lib || lib->empty()) {
    RaiseCom(static_cast<HRESULT>(0x80040154u),  // REGDB_E_CLASSNOTREG
             "The class \"" + progid + "\" has no server library registered in " + store.Path() + "." + advice);
  }
  DllGetClassObjectFn getClassObject = LoadServer(*lib);
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(&clsid, &IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (Failed(hr) || !factory) RaiseCom(hr, "The engine library " + *lib + " does not provide the class " + progid);
  IDispatch* disp = nullptr;
  hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&disp));
  // Released before the result is checked, so the factory is not leaked when creation fails. The
  // object's own reference passes to PyDispatch.
  factory->Release();
  if (Failed(hr) || !disp) RaiseCom(hr, "The engine could not create an object of class " + progid);
  return std::make_unique<PyDispatch>(disp, progid);
}

}  // namespace

PYBIND11_MODULE(_vexmont, m) {
  m.doc() = "Native part of the vexmont client";
  // Static because gComError does not own the type: it must outlive the initialiser.
  static py::exception<std::runtime_error> comError(m, "ComError");
  gComError = comError.ptr();
  // Defaults on the class, so both attributes can be read even on a ComError that Python code
  // raises itself.
  py::setattr(comError, "hresult", py::int_(0));
  py::setattr(comError, "description", py::str(""));

  // No constructor is exposed, so Python gets these objects only from _create.
  py::class_<PyDispatch>(m, "_Dispatch")
      .def("get_id", &PyDispatch::GetId)
      .def("invoke", &PyDispatch::Invoke)
      .def_property_readonly("progid", &PyDispatch::ProgId);
  m.def("_create", &Create, py::arg("progid"));
  m.def("_reset_store", [] {
    // Create reads the current store under the same lock, so the store is not replaced halfway
    // through a lookup.
    EngineLock lock;
    registry::Store::ResetCurrent();
  });
  // Turns an EngineError that escapes a bound function into a ComError with E_FAIL. Other
  // exceptions leave the lambda again and go to pybind11's remaining translators.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const vx::EngineError& e) {
      SetComError(E_FAIL, e.what());
    }
  });
}
