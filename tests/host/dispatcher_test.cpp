/*
 * Tests the command dispatcher, which takes a command number as text and runs a step, a dialog or
 * a reload of settings and texts, and then the automation object and the server functions around
 * it. Commands take their input from the session and leave their result there, so tests fill the
 * session, call lance and read it back. Installation path and language come from a temporary
 * store, the texts from a file in a temporary folder. Errors leave lance as exceptions; through
 * the automation object the same errors become result codes with a description.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/server_entry.h"
#include "host/session.h"
#include "host/vexmont6_tlb.h"
#include "host/vxmt6_object.h"
#include "platform/engine_error.h"
#include "support/temp_store.h"
#include "ui/progress_bar.h"

using namespace vx;
using namespace vx::platform;
using namespace vx::platform::automation;

namespace {

// Gives each test a small French installation. The session and the progress window outlive a
// single test, so both are cleared before the store is filled with the values that lance reads.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ResetSession();
    ui::CloseProgress();
    install_ = store_.Dir() / "install";
    std::filesystem::create_directories(install_);
    WriteLanguage("1 \"un\"\n");
    auto& s = store_.Store();
    s.WriteString("Software\\Brenlow\\vexmont6", "installpath", install_.string());
    s.WriteString("Software\\Brenlow\\vexmont6", "appname", "vexmont6");
    s.WriteString("Software\\Brenlow\\vexmont6", "langue", "fr");
  }
  void TearDown() override { host::ResetSession(); }
  // Replaces the whole file. The stream is a temporary, so the file is written and closed by the
  // end of the statement and the next lance can read it.
  void WriteLanguage(const std::string& body) { std::ofstream(install_ / "language.lng") << body; }

  test::TempStore store_;
  std::filesystem::path install_;
};

// The whole text has to be an integer, so "12x" fails despite its leading digits. A leading blank
// is allowed, as " 7" shows in the next test.
TEST_F(DispatcherTest, CodesThatAreNotNumbersFail) {
  for (const char* bad : {"abc", "", "12x", "1.5"}) {
    EXPECT_THROW(host::lance(bad), EngineError) << bad;
  }
}

TEST_F(DispatcherTest, CodesOutsideTheTablesReloadSettingsAndTexts) {
  for (const char* code : {"0", "5", " 7"}) {
    // The table is dropped and resultat spoilt before each code, so each of them has to do the
    // reload by itself.
    host::Session().Labels.reset();
    host::Session().resultat = 9;
    host::lance(code);
    EXPECT_EQ(host::Session().resultat, 0);
    ASSERT_TRUE(host::Session().Labels) << code;
    EXPECT_EQ(host::GetText(1), "un");
    EXPECT_EQ(host::Session().InstallPath, install_.string());
    EXPECT_EQ(host::Session().HelpFile, install_.string() + "/help/vexmont6");
    EXPECT_EQ(host::Session().Langue, "fr");
  }
  // A change of the file is seen by the next command.
  WriteLanguage("1 \"uno\"\n");
  host::lance("0");
  EXPECT_EQ(host::GetText(1), "uno");
}

TEST_F(DispatcherTest, AFailedTextLoadLeavesNoTable) {
  host::lance("0");
  ASSERT_TRUE(host::Session().Labels);
  // The first line is still good and the second has no number. The failed load must leave no table
  // at all: neither the one loaded before nor the half that could be read.
  WriteLanguage("1 \"un\"\ndeux \"x\"\n");
  EXPECT_THROW(host::lance("0"), EngineError);
  EXPECT_FALSE(host::Session().Labels);
  std::filesystem::remove(install_ / "language.lng");
  EXPECT_THROW(host::lance("5"), EngineError);
}

TEST_F(DispatcherTest, EnglishEditionIsPickedForLangueEn) {
  // The folder has to exist first, since opening a stream for writing does not create one.
  std::filesystem::create_directories(install_ / "lang" / "en");
  std::ofstream(install_ / "lang" / "en" / "language.lng") << "1 \"one\"\n";
  store_.Store().WriteString("Software\\Brenlow\\vexmont6", "langue", "en");
  host::lance("0");
  EXPECT_EQ(host::GetText(1), "one");
}

// VEXMONT_LANG for the length of a test.
class ScopedLanguage {
 public:
  // Changes the environment of the whole process. The destructor removes the variable, so the next
  // lance goes by the store again; the object must therefore live around the call it is meant for.
  explicit ScopedLanguage(const char* value) { setenv("VEXMONT_LANG", value, 1); }
  ~ScopedLanguage() { unsetenv("VEXMONT_LANG"); }
};

// Both directions are tried, English over a French store and French over an English one, so that
// neither language can pass merely by being the default.
TEST_F(DispatcherTest, TheEnvironmentChoosesTheLanguageOfOneRunOverTheStore) {
  // The English help folder is created as well, because HelpFile points into an edition only when
  // its pages exist. The next test leaves the folder out and gets the French path with English
  // texts.
  std::filesystem::create_directories(install_ / "lang" / "en" / "help" / "vexmont6");
  std::ofstream(install_ / "lang" / "en" / "language.lng") << "1 \"one\"\n";
  {
    ScopedLanguage en("en");
    host::lance("0");
    EXPECT_EQ(host::GetText(1), "one");
    EXPECT_EQ(host::Session().Langue, "en");
    EXPECT_EQ(host::Session().HelpFile, install_.string() + "/lang/en/help/vexmont6");
  }
  // The store still says French: the next run without the variable is French.
  EXPECT_EQ(*store_.Store().ReadString("Software\\Brenlow\\vexmont6", "langue"), "fr");
  host::lance("0");
  EXPECT_EQ(host::GetText(1), "un");
  EXPECT_EQ(host::Session().HelpFile, install_.string() + "/help/vexmont6");
  store_.Store().WriteString("Software\\Brenlow\\vexmont6", "langue", "en");
  {
    ScopedLanguage fr("fr");
    host::lance("0");
    EXPECT_EQ(host::GetText(1), "un");
  }
}

TEST_F(DispatcherTest, AnEditionWithoutHelpPagesShowsTheFrenchOnes) {
  std::filesystem::create_directories(install_ / "lang" / "en");
  std::ofstream(install_ / "lang" / "en" / "language.lng") << "1 \"one\"\n";
  store_.Store().WriteString("Software\\Brenlow\\vexmont6", "langue", "en");
  host::lance("0");
  EXPECT_EQ(host::GetText(1), "one");
  EXPECT_EQ(host::Session().HelpFile, install_.string() + "/help/vexmont6");
}

// The code becomes a folder name under lang, so separators, blanks and capitals are refused. The
// message names the variable, which tells the user where the bad value was set.
TEST_F(DispatcherTest, ALanguageThatIsNoPlainCodeIsRefused) {
  for (const char* bad : {"../../etc", "en/x", "EN", "e n"}) {
    ScopedLanguage lang(bad);
    try {
      host::lance("0");
      ADD_FAILURE() << bad << " was taken";
    } catch (const EngineError& e) {
      EXPECT_NE(std::string(e.what()).find("VEXMONT_LANG"), std::string::npos) << e.what();
    }
  }
}

// Command 1000 opens the window with the maximum taken from the first element of AXData. Halves go
// to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Command 1002 closes it, and a second 1002
// finds nothing open and does no harm.
TEST_F(DispatcherTest, ProgressCodesRoundHalvesToEvenAndCloseOnce) {
  const std::pair<double, int> cases[] = {{2.5, 2}, {3.5, 4}, {7.0, 7}};
  for (auto [max, expected] : cases) {
    host::Session().AXData = MakeDoubleArray({max});
    host::lance("1000");
    ASSERT_TRUE(ui::ProgressIsOpen());
    EXPECT_EQ(ui::ProgressMaximum(), expected);
    EXPECT_EQ(ui::ProgressCounterText(), "0/" + std::to_string(expected));
    host::lance("1002");
    EXPECT_FALSE(ui::ProgressIsOpen());
    host::lance("1002");
    EXPECT_FALSE(ui::ProgressIsOpen());
  }
  host::Session().AXData = Variant();
  // With no array there is no maximum, and the command fails instead of opening an empty bar.
  EXPECT_THROW(host::lance("1000"), EngineError);
}

TEST_F(DispatcherTest, CommandsNotInThisBuildSayWhichIsMissing) {
  // Registering nullptr empties the slot. The codes stay known, so running them raises an error
  // that says what is missing, where a code outside the tables would just reload the settings.
  host::RegisterStep(311, nullptr);
  host::RegisterDialog(310, nullptr);
  const std::pair<const char*, const char*> cases[] = {{"311", "Step 311 of the model point export"},
                                                       {"310", "model point export dialog"}};
  for (auto [code, words] : cases) {
    try {
      host::lance(code);
      FAIL() << code << " reported success";
    } catch (const NotImplementedError& e) {
      EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
    }
  }
}

// lance clears resultat before the step runs and leaves it alone afterwards: the step sees 0
// rather than 17, and its 4 survives the call.
TEST_F(DispatcherTest, StepsSeeResultatAtZeroAndMaySetIt) {
  int seen = -1;
  host::RegisterStep(281, [&] {
    seen = host::Session().resultat;
    host::Session().resultat = 4;
  });
  host::Session().resultat = 17;
  host::lance("281");
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(host::Session().resultat, 4);
}

TEST_F(DispatcherTest, DialogRunsWithThePickersItNeedsAndDestroysThemInOrder) {
  std::vector<std::string> events;
  host::RegisterLayerPicker([&] {
    events.push_back("L+");
    // A shared_ptr runs its deleter even when it holds a null pointer, so "L-" is logged when the
    // last owner lets go, with no picker needed.
    return std::shared_ptr<void>(nullptr, [&](void*) { events.push_back("L-"); });
  });
  host::RegisterColourPicker([&] {
    events.push_back("C+");
    return std::shared_ptr<void>(nullptr, [&](void*) { events.push_back("C-"); });
  });
  // Logs its construction, run and destruction into the same list as the pickers, which puts all
  // the events in one sequence.
  struct Run : host::DialogRun {
    std::vector<std::string>& ev;
    explicit Run(std::vector<std::string>& e) : ev(e) { ev.push_back("F+"); }
    ~Run() override { ev.push_back("F-"); }
    void Execute() override {
      ev.push_back("run");
      host::Session().resultat = 1;
    }
  };
  for (int code : {180, 270}) {
    events.clear();
    host::RegisterDialog(code, [&](int) { return std::make_unique<Run>(events); });
    host::lance(std::to_string(code));
    EXPECT_EQ(host::Session().resultat, 1);
    if (code == 180) {
      // Dialog 180 needs both pickers and lets the layer picker go before the form and the colour
      // picker after it. Dialog 270 needs the layer picker alone and ends in the reverse order of
      // creation.
      EXPECT_EQ(events, (std::vector<std::string>{"L+", "C+", "F+", "run", "L-", "F-", "C-"}));
    } else {
      EXPECT_EQ(events, (std::vector<std::string>{"L+", "F+", "run", "F-", "L-"}));
    }
  }
  // The factories hold references to the local event list, so they must be taken out before the
  // test returns.
  host::RegisterLayerPicker(nullptr);
  host::RegisterColourPicker(nullptr);
}

// --- The automation object -----------------------------------------------------

struct ObjectRef {
  // Takes over the reference it is given and adds none. A null pointer is allowed and is not
  // released.
  explicit ObjectRef(host::Ivxmt6* p) : ptr(p) {}
  ~ObjectRef() {
    if (ptr) ptr->Release();
  }
  host::Ivxmt6* operator->() const { return ptr; }
  host::Ivxmt6* ptr;
};

// Reads a property by its number, the late-bound way. A failed read gives an empty variant, so
// pass hr where that must be told from an empty value.
Variant Get(host::Ivxmt6* obj, DISPID id, HRESULT* hr = nullptr) {
  DISPPARAMS none;
  Variant out;
  EXCEPINFO ex;
  HRESULT r = obj->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &out, &ex, nullptr);
  if (hr) *hr = r;
  return out;
}

HRESULT Put(host::Ivxmt6* obj, DISPID id, Variant v, EXCEPINFO* ex) {
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS p;
  p.rgvarg = &v;
  p.cArgs = 1;
  p.rgdispidNamedArgs = &named;
  p.cNamedArgs = 1;
  return obj->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, ex, nullptr);
}

// Sends the command number as the single positional argument of lance. The text becomes a variant
// first and stays alive until Invoke returns.
HRESULT Call(host::Ivxmt6* obj, const char* code, EXCEPINFO* ex) {
  Variant arg(code);
  DISPPARAMS p;
  p.rgvarg = &arg;
  p.cArgs = 1;
  return obj->Invoke(host::DISPID_lance, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, ex, nullptr);
}

// The arrays belong to the session and not to an object, so what one object puts, the other reads,
// both through the interface and through Invoke.
TEST_F(DispatcherTest, TwoObjectsShareTheExchangeArrays) {
  ObjectRef a(host::CreateTvxmt6()), b(host::CreateTvxmt6());
  EXPECT_EQ(a->put_AXPoints(MakeDoubleArray({1, 2, 3})), S_OK);
  Variant seen;
  EXPECT_EQ(b->get_AXPoints(&seen), S_OK);
  EXPECT_EQ(seen, MakeDoubleArray({1, 2, 3}));
  EXPECT_EQ(Get(b.ptr, host::DISPID_AXPoints), seen);
}

// Names are matched without regard to case, as "LANCE" and "axcalques" show. An unknown name gets
// its own error code.
TEST_F(DispatcherTest, DispatchNamesAreTheInterfaceMembers) {
  ObjectRef obj(host::CreateTvxmt6());
  const std::pair<const char*, DISPID> names[] = {{"resultat", 201}, {"AXPoints", 202}, {"LANCE", 203},
                                                  {"AXLignes", 204}, {"axcalques", 205}, {"AXData", 206}};
  for (auto [name, id] : names) {
    DISPID got = 0;
    const char* list[] = {name};
    EXPECT_EQ(obj->GetIDsOfNames(IID_NULL, list, 1, 0, &got), S_OK) << name;
    EXPECT_EQ(got, id) << name;
  }
  DISPID got = 0;
  const char* unknown[] = {"Points"};
  EXPECT_EQ(obj->GetIDsOfNames(IID_NULL, unknown, 1, 0, &got), DISP_E_UNKNOWNNAME);
  // resultat can be read from outside but not put.
  EXPECT_NE(Put(obj.ptr, host::DISPID_resultat, Variant(std::int32_t{3}), nullptr), S_OK);
}

TEST_F(DispatcherTest, FailuresBecomeUnexpectedWithTheirMessage) {
  ObjectRef obj(host::CreateTvxmt6());
  for (const char* bad : {"abc", ""}) {
    EXCEPINFO ex;
    EXPECT_EQ(Call(obj.ptr, bad, &ex), DISP_E_EXCEPTION);
    EXPECT_EQ(ex.scode, E_UNEXPECTED);
    EXPECT_NE(ex.bstrDescription.find("not a valid command number"), std::string::npos) << ex.bstrDescription;
  }
  // A direct call has no exception record to fill, so the message has to be fetched through the
  // error information instead.
  EXPECT_EQ(obj->lance("abc"), E_UNEXPECTED);
  std::string source, description;
  EXPECT_TRUE(GetErrorInfo(source, description));
  EXPECT_FALSE(description.empty());
  EXCEPINFO ok;
  EXPECT_EQ(Call(obj.ptr, "0", &ok), S_OK);
}

TEST_F(DispatcherTest, APutTheStoreCannotHoldKeepsTheOldValue) {
  ObjectRef obj(host::CreateTvxmt6());
  ASSERT_EQ(obj->put_AXData(MakeDoubleArray({5})), S_OK);
  SafeArray matrix = SafeArray::FromDoubles({1, 2, 3, 4});
  // The same four numbers, now as two by two. An array of two dimensions is refused as a whole and
  // the earlier {5} stays.
  matrix.SetExtents({2, 2});
  EXCEPINFO ex;
  EXPECT_EQ(Put(obj.ptr, host::DISPID_AXData, Variant(matrix), &ex), DISP_E_EXCEPTION);
  EXPECT_EQ(ex.scode, E_UNEXPECTED);
  EXPECT_EQ(host::Session().AXData, MakeDoubleArray({5}));
}

TEST_F(DispatcherTest, ClassFactoryCountsObjectsForUnloading) {
  void* p = nullptr;
  ASSERT_EQ(host::ServerGetClassObject(host::CLASS_vxmt6, IID_IClassFactory, &p), S_OK);
  auto* factory = static_cast<IClassFactory*>(p);
  // Holding the class factory does not keep the server loaded; the objects it creates do.
  EXPECT_EQ(host::ServerCanUnloadNow(), S_OK);
  void* o1 = nullptr;
  void* o2 = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, &o1), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, host::IID_Ivxmt6, &o2), S_OK);
  EXPECT_NE(o1, o2);
  EXPECT_EQ(host::ServerCanUnloadNow(), S_FALSE);
  // The pointers came back as void, so each is cast to the very interface it was asked for before
  // its release.
  static_cast<IDispatch*>(o1)->Release();
  static_cast<host::Ivxmt6*>(o2)->Release();
  EXPECT_EQ(host::ServerCanUnloadNow(), S_OK);
  const CLSID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(host::ServerGetClassObject(other, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(DispatcherTest, RegistrationResolvesTheProgIdAndUnregistrationForgetsIt) {
  // Shows that the store starts without a registration, so the path found below must come from
  // RegisterServer.
  EXPECT_THROW(host::ResolveProgId(host::kProgId), EngineError);
  host::RegisterServer("/opt/x/lib/libvxmt60.so");
  CLSID clsid{};
  EXPECT_EQ(host::ResolveProgId(host::kProgId, &clsid), "/opt/x/lib/libvxmt60.so");
  EXPECT_EQ(clsid, host::CLASS_vxmt6);
  EXPECT_EQ(store_.Store().ReadString("Software\\Classes\\CLSID\\" + GuidToString(host::CLASS_vxmt6) +
                                          "\\InprocServer32",
                                      "ThreadingModel"),
            "Apartment");
  host::UnregisterServer();
  EXPECT_THROW(host::ResolveProgId(host::kProgId), EngineError);
}

// Defaults fill in what is missing and leave what is there: the user's "en" stays, while cbDelCalq
// is written. It is read back with other capitals in key and name, since the store ignores case.
// installpath ends up as the full path of the folder, and a folder that does not exist is an
// error.
TEST_F(DispatcherTest, InstallDefaultsKeepTheUsersValues) {
  std::filesystem::create_directories(install_ / "defaults");
  std::ofstream(install_ / "defaults" / "00_test.reg")
      << "Vexmont Registry Editor Version 1\n\n[Software\\Brenlow\\vexmont6]\n\"langue\"=\"fr\"\n"
         "\"appname\"=\"vexmont6\"\n\n[Software\\Brenlow\\vexmont6\\triangulation]\n\"cbDelCalq\"=\"1\"\n";
  auto& s = store_.Store();
  s.WriteString("Software\\Brenlow\\vexmont6", "langue", "en");
  host::InstallDefaults(install_.string());
  EXPECT_EQ(s.ReadString("Software\\Brenlow\\vexmont6", "langue"), "en");
  EXPECT_EQ(s.ReadString("Software\\Brenlow\\vexmont6\\Triangulation", "cbdelcalq"), "1");
  EXPECT_EQ(s.ReadString("Software\\Brenlow\\vexmont6", "installpath"),
            std::filesystem::weakly_canonical(install_).string());
  EXPECT_THROW(host::InstallDefaults((install_ / "nowhere").string()), EngineError);
}

// Starts from a zeroed GUID, so a match has to come from the parsed text.
GUID RoundTrip(const GUID& g) {
  GUID out{};
  EXPECT_TRUE(GuidFromString(GuidToString(g), out));
  return out;
}

TEST(GuidTest, TextFormRoundTrips) {
  EXPECT_EQ(RoundTrip(host::CLASS_vxmt6), host::CLASS_vxmt6);
  EXPECT_EQ(GuidToString(host::CLASS_vxmt6), "{D84B6F13-2A9C-4E70-8B5F-C1E7A3906D2E}");
  GUID g{};
  // The last group is one digit short here, and the next text lacks the braces; both are refused.
  EXPECT_FALSE(GuidFromString("{D84B6F13-2A9C-4E70-8B5F-C1E7A3906D2}", g));
  EXPECT_FALSE(GuidFromString("D84B6F13-2A9C-4E70-8B5F-C1E7A3906D2E", g));
}

}  // namespace
