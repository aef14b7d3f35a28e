/*
 * Runs short Lua snippets against the category script classes and checks both what the script gets
 * back and what the C++ side hears. Recording doubles stand behind the globals of the fixture and
 * log or count the calls before passing them to their base doubles. Some tests go the other way
 * and call a sink directly, to see what reaches the Lua listener. Several tests end by comparing
 * the number of live doubles with the one noted at set-up, so a reference that is not given back
 * shows up as a failure.
 */
#include "script/category/CategoryScriptMethods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "script/CategoryScriptTestSupport.h"
#include "script/ScriptTestSupport.h"
#include "script/category/CategoryCallSinks.h"
#include "script/category/CategoryMgrScriptHolder.h"
#include "script/category/CategoryMgrScriptMethods.h"
#include "script/category/CategoryViewScriptMethods.h"
#include "script/category/SubsetFilterScriptMethods.h"
#include "script/category/TaskPropertyListScriptMethods.h"

namespace ZkTorvane {
namespace {

using testing::g_liveDoubles;

// Logs the selections and moves it is asked for; GetAllTask fails with a list
// of two tasks when failAllTask is set.
class CRecordingView : public testing::CDoubleCategoryView {
public:
    // The count is logged beside the list because the two can disagree: a selection of -1 arrives
    // as a null list with the count 4294967295, which is -1 as an unsigned 32-bit number.
    HRESULT SelectTask(uint32_t mode, const uint32_t* positions, uint32_t count) override {
        log.push_back("SelectTask " + std::to_string(mode) + " " + List(positions, count) + " " +
                      std::to_string(count));
        return S_OK;
    }
    HRESULT MoveTask(const uint32_t* positions, uint32_t count, uint32_t target) override {
        // Lists of more than four are logged by their length only, so a list of 100000 gives
        // "MoveTask 100000 0".
        log.push_back("MoveTask " + (count > 4 ? std::to_string(count) : List(positions, count)) +
                      " " + std::to_string(target));
        return S_OK;
    }
    // The base class runs first and fills the list, then the code is replaced. The caller thus
    // gets a failure together with a list it still has to release.
    HRESULT GetAllTask(bool recursive, ITaskBasic*** ppp, uint32_t* pCount) override {
        const HRESULT hr = CDoubleCategoryView::GetAllTask(recursive, ppp, pCount);
        return failAllTask ? E_FAIL : hr;
    }

    std::vector<std::string> log;
    bool failAllTask = false;

private:
    // "none" stands for a null pointer, while an empty list with a real pointer would give "". The
    // difference lets a test see which of the two was passed. At most four values are read, and a
    // null list is never read at all.
    static std::string List(const uint32_t* values, uint32_t count) {
        if (!values) return "none";
        std::string text;
        for (uint32_t i = 0; i < count && i < 4; ++i)
            text += (i ? "," : "") + std::to_string(values[i]);
        return text;
    }
};

// Logs the kinds its searches are made with.
class CRecordingDescription : public testing::CDoubleViewDescription {
public:
    HRESULT CreateSubsetFilter(uint32_t kind, const char16_t* keyword, os::IUnknown** pp) override {
        // The entry is written before the base class is called, so the log shows each request that
        // got this far, whatever comes of it.
        log.push_back("CreateSubsetFilter " + std::to_string(kind) + " " + os::ToUtf8(keyword));
        return CDoubleViewDescription::CreateSubsetFilter(kind, keyword, pp);
    }
    std::vector<std::string> log;
};

// Counts its subscriptions.
class CCountingCategoryMgr : public testing::CDoubleCategoryMgr {
public:
    // Counts the calls made to the manager, not the listeners: several script listeners can share
    // one sink, and the tests tell the two apart with these numbers.
    HRESULT AttachEvent(os::IUnknown* sink) override {
        ++attached;
        return CDoubleCategoryMgr::AttachEvent(sink);
    }
    HRESULT DetachEvent(os::IUnknown* sink) override {
        ++detached;
        return CDoubleCategoryMgr::DetachEvent(sink);
    }
    int attached = 0;
    int detached = 0;
};

// A script state with the category classes and globals "view" (a recording
// view), "description" (a recording description) and "categoryMgr" (a
// holder over a counting manager).
class CategoryScriptMethodsTest : public testing::ScriptFixture {
protected:
    // The order matters: the base fixture comes first, the classes must be registered before
    // objects of them are pushed, and the baseline is taken last so that it includes the doubles
    // created here.
    void SetUp() override {
        ScriptFixture::SetUp();
        // A failed ASSERT inside a helper leaves only that helper. This wrapper makes set-up stop
        // as well, instead of going on without the classes.
        ASSERT_NO_FATAL_FAILURE(RegisterClasses({
            {kCategoryMgrScriptClassName, kCategoryMgrScriptMethods},
            {kCategoryScriptClassName, kCategoryScriptMethods},
            {kCategoryViewScriptClassName, kCategoryViewScriptMethods},
            {kCategoryViewDescriptionScriptClassName, kCategoryViewDescriptionScriptMethods},
            {kCategoryViewSubsetFilter2ScriptClassName, kCategoryViewSubsetFilter2ScriptMethods},
            {kTaskBasicScriptClassName, kTaskBasicScriptMethods},
            {kTaskScriptClassName, kTaskScriptMethods},
            {kTaskPropertyListScriptClassName, kTaskPropertyListScriptMethods},
        }));
        // The cast picks the ICategoryView face of the double, since the script side later casts
        // the stored pointer back to that interface.
        ASSERT_TRUE(PushInterfaceAsScriptObject(L, kCategoryViewScriptClassName,
                                                static_cast<ICategoryView*>(view.Get())));
        lua_setglobal(L, "view");
        ASSERT_TRUE(
            PushInterfaceAsScriptObject(L, kCategoryViewDescriptionScriptClassName,
                                        static_cast<ICategoryViewDescription*>(description.Get())));
        lua_setglobal(L, "description");
        categoryMgrHolder = std::make_unique<CCategoryMgrScriptHolder>(manager.Get());
        // The script object receives only the bare pointer. The fixture's unique_ptr remains the
        // owner, so the holder has to live as long as scripts may use "categoryMgr".
        ASSERT_EQ(ZKLRT_PushZKObject(L, kCategoryMgrScriptClassName, categoryMgrHolder.get()), 1);
        lua_setglobal(L, "categoryMgr");
        baseline = LiveDoubles();
    }
    void TearDown() override {
        categoryMgrHolder.reset();
        ScriptFixture::TearDown();
    }
    // The full collection comes first because script objects that are no longer reachable keep
    // their references until their "__gc" has run. Without it the count would depend on when Lua
    // last collected.
    int LiveDoubles() {
        lua_gc(L, LUA_GCCOLLECT, 0);
        return g_liveDoubles;
    }

    // GoogleTest builds a new fixture for each test, so logs, flags and counters start afresh
    // without being reset.
    os::ComPtr<CRecordingView> view = os::ComObject<CRecordingView>::Create();
    os::ComPtr<CRecordingDescription> description = os::ComObject<CRecordingDescription>::Create();
    os::ComPtr<CCountingCategoryMgr> manager = os::ComObject<CCountingCategoryMgr>::Create();
    std::unique_ptr<CCategoryMgrScriptHolder> categoryMgrHolder;
    int baseline = 0;
};

// A selection is nil, a table of integers or -1; any other number is refused
// before the view hears of it.
TEST_F(CategoryScriptMethodsTest, SelectTaskTakesNilATableOrMinusOneAndRefusesOtherNumbers) {
    // Run joins the returned values with commas and gives "error" when the script raises one.
    // -2147024809 is E_INVALIDARG (0x80070057) as a signed number. The 1.5 in a table is cut to 1,
    // whereas -0.5 in place of the table is refused and not rounded to 0.
    struct Case {
        const char* call;
        const char* result;
        const char* heard;  // "" for nothing
    } cases[] = {
        {"return view:SelectTask(1)", "0", "SelectTask 1 none 0"},
        {"return view:SelectTask(2, nil)", "0", "SelectTask 2 none 0"},
        {"return view:SelectTask(1, {})", "0", "SelectTask 1 none 0"},
        {"return view:SelectTask(1, {3, 1.5})", "0", "SelectTask 1 3,1 2"},
        {"return view:SelectTask(3, -1)", "0", "SelectTask 3 none 4294967295"},
        {"return view:SelectTask(1, 5)", "-2147024809", ""},
        {"return view:SelectTask(1, -0.5)", "-2147024809", ""},
        {"return view:SelectTask(1, {1, 'x'})", "error", ""},
        {"return view:SelectTask(1, true)", "error", ""},
        {"return view:SelectTask(nil, {})", "error", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // With the log emptied, an entry found below can only come from this case, and a refused
        // call shows as "".
        view->log.clear();
        EXPECT_EQ(Run(c.call), c.result);
        EXPECT_EQ(view->log.empty() ? "" : view->log.back(), c.heard);
    }
}

// Position lists must be tables; elements that are not numbers read as 0, and
// a long list arrives whole.
TEST_F(CategoryScriptMethodsTest, PositionListsReadNonNumbersAsZero) {
    // The text and the false keep their places as 0, so the list still has four positions and the
    // 4 stays last.
    EXPECT_EQ(Run("return view:MoveTask({2, 'x', false, 4}, 1)"), "0");
    EXPECT_EQ(view->log.back(), "MoveTask 2,0,0,4 1");
    // The length is far beyond any small fixed buffer, and the whole of it must reach the view in
    // one call.
    EXPECT_EQ(Run("local t = {} for i = 1, 100000 do t[i] = i end return view:MoveTask(t, 0)"),
              "0");
    EXPECT_EQ(view->log.back(), "MoveTask 100000 0");
    view->log.clear();
    // Both calls fail while their arguments are read, so the log cleared just before must still be
    // empty afterwards.
    EXPECT_EQ(Run("return view:MoveTask(3, 0)"), "error");
    EXPECT_EQ(Run("return view:SortTaskAsync(nil)"), "error");
    EXPECT_TRUE(view->log.empty());
}

// A list that comes back with a failure is released with its tasks; only the
// code reaches the script.
TEST_F(CategoryScriptMethodsTest, GetAllTaskLetsGoOfAListThatCameBackWithAFailure) {
    // The good case comes first: two tasks reach the script as a table, and once that is collected
    // no task is left over.
    EXPECT_EQ(Run("local hr, list = view:GetAllTask(true) return hr, #list"), "0,2");
    EXPECT_EQ(LiveDoubles(), baseline);
    view->failAllTask = true;
    // -2147467259 is E_FAIL. A single value in the answer shows that no list was pushed, and the
    // count after it that the two tasks were released all the same.
    EXPECT_EQ(Run("return view:GetAllTask(true)"), "-2147467259");
    EXPECT_EQ(LiveDoubles(), baseline);
}

// Only kinds 0 and 1 reach the description; another kind is refused without
// its keyword being read.
TEST_F(CategoryScriptMethodsTest, DescriptionSearchesOfKinds0And1Only) {
    // tostring gives the class name of the filter for kind 1. Returned directly, as for kind 0 on
    // the next check, an object shows only as "userdata".
    EXPECT_EQ(Run("local hr, f = description:CreateSubsetFilter(1, 'k') return hr, tostring(f)"),
              "0,Mabrin.Torvane.CategoryViewSubsetFilter2.Class");
    EXPECT_EQ(Run("return description:CreateSubsetFilter(0, 'k')"), "0,userdata");
    EXPECT_EQ(description->log.size(), 2u);
    EXPECT_EQ(Run("return description:CreateSubsetFilter(2, 'x')"), "-2147024809");
    // The keyword is missing here. An "error" would mean it had been read; the plain code shows
    // that the kind was judged first.
    EXPECT_EQ(Run("return description:CreateSubsetFilter(-1)"), "-2147024809");
    // Still two entries, the ones from kinds 1 and 0, so neither refused kind got through to the
    // description.
    EXPECT_EQ(description->log.size(), 2u);
    EXPECT_EQ(LiveDoubles(), baseline);
}

// Without a key handler the cookies are still required and the view refuses
// the call; a handler that cannot be bound returns no values.
TEST_F(CategoryScriptMethodsTest, GroupTaskAsyncReadsBothCookiesAndBindsTwoSinks) {
    // The arguments after the list and the flag are key handler, its cookie, completion handler
    // and its cookie. This call leaves out the first cookie and the next one the second.
    EXPECT_EQ(Run("return view:GroupTaskAsync({1}, 0, nil, nil, nil, 1)"), "error");
    EXPECT_EQ(Run("return view:GroupTaskAsync({1}, 0, nil, 1, nil, nil)"), "error");
    EXPECT_EQ(Run("return view:GroupTaskAsync({1}, 0, nil, 1, nil, 2)"), "-2147024809");
    // select('#', ...) counts the returned values, which tells no value at all from a nil. The 5
    // is a handler that cannot be bound.
    EXPECT_EQ(Run("return select('#', view:GroupTaskAsync({1}, 0, 5, 1, nil, 2))"), "0");
    // GetCount returns its code and then the count, so select(2, ...) keeps the 2. The completion
    // hears the view, the result 0 and the second cookie, 2.
    EXPECT_EQ(Run("local keys, done = 0 "
                  "local hr = view:GroupTaskAsync({1}, 0, {TaskGroupKey = function(task, list) "
                  "  keys = select(2, list:GetCount()) return 'k' end}, 1, "
                  "  function(v, r, c) done = tostring(v) .. ' ' .. r .. ' ' .. c end, 2) "
                  "return hr, keys, done"),
              "0,2,Mabrin.Torvane.CategoryView.Class 0 2");
    EXPECT_EQ(LiveDoubles(), baseline);
}

// The key handler's answers: a number is a double key, UTF-8 text a text key,
// anything else leaves the key; an order answer gives only its sign.
TEST_F(CategoryScriptMethodsTest, GroupKeyAnswersBecomeKeysAndOrderSigns) {
    // The sink is called directly, with no view between. The handler reads the global answer when
    // it is called, so a case only has to set that global and need not bind again.
    auto sink = os::ComObject<CViewGroupKeyCallSink>::Create();
    ASSERT_EQ(Run("answer = nil "
                  "handler = {TaskGroupKey = function() return answer end, "
                  "  CompareGroup = function(a, b) "
                  "    if answer == 'fail' then error('no order') end "
                  "    return answer end}"),
              "");
    lua_getglobal(L, "handler");
    // Binding reads the handler from the top of the stack and the test pops it afterwards, which
    // keeps the stack level over the loops below.
    ASSERT_TRUE(sink->BindScriptHandler(L, -1));
    lua_pop(L, 1);

    // VT_I8 marks the cases where the key must stay as it was. '\\255' reaches Lua as a single
    // byte 0xFF, which is not valid UTF-8, and 0/0 is NaN, which still counts as a number.
    struct KeyCase {
        const char* answer;
        os::VARTYPE type;
        double number;
        const char16_t* text;
    } keyCases[] = {
        {"5", os::VT_R8, 5.0, nullptr},
        {"'A'", os::VT_BSTR, 0, u"A"},
        {"nil", os::VT_I8, 0, nullptr},
        {"{}", os::VT_I8, 0, nullptr},
        {"true", os::VT_I8, 0, nullptr},
        {"'\\255'", os::VT_I8, 0, nullptr},
        {"0/0", os::VT_R8, std::nan(""), nullptr},
    };
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.answer);
        ASSERT_EQ(Run(std::string("answer = ") + c.answer), "");
        os::ScopedVariant key;
        // The key starts as the integer 9, a type no answer produces, so an untouched key can be
        // told from one that was written.
        key.get()->vt = os::VT_I8;
        key.get()->llVal = 9;
        EXPECT_EQ(sink->TaskGroupKey(nullptr, nullptr, key.get()), S_OK);
        // This one is an ASSERT because the type decides which member of the union is read below.
        ASSERT_EQ(key.value().vt, c.type);
        if (c.type == os::VT_R8) {
            const double number = key.value().dblVal;
            // NaN is not equal to itself, so that case has to be tested with isnan instead of a
            // comparison.
            EXPECT_TRUE(std::isnan(c.number) ? std::isnan(number) : number == c.number);
        } else if (c.type == os::VT_BSTR) {
            EXPECT_EQ(os::BstrToString(key.value().bstrVal), c.text);
        } else {
            EXPECT_EQ(key.value().llVal, 9);
        }
    }

    // A fresh sink ranks the first key it hears, then asks the script where the
    // second goes: CompareGroup(first, second), whose sign is the answer; 0,
    // a non-number or a failure keeps the key heard first first.
    os::VARIANT one{};
    one.vt = os::VT_R8;
    one.dblVal = 1;
    os::VARIANT two = one;
    two.dblVal = 2;
    // 3e9 is above the int32 maximum of 2147483647 and must still count as positive. 0.5 comes out
    // as -1, like an answer of 0, and so does the text '5', which is not taken as a number.
    struct OrderCase {
        const char* answer;
        int32_t order;
        HRESULT hr;
    } orderCases[] = {{"-7", -1, S_OK},    {"3e9", 1, S_OK},      {"0.5", -1, S_OK},
                      {"-2^40", -1, S_OK}, {"'5'", -1, S_OK},     {"0/0", -1, S_OK},
                      {"nil", -1, S_OK},   {"'fail'", -1, E_FAIL}};
    for (const OrderCase& c : orderCases) {
        SCOPED_TRACE(c.answer);
        // A sink remembers the ranks it has given, so each case needs a new one or it would get
        // the order of the case before.
        auto fresh = os::ComObject<CViewGroupKeyCallSink>::Create();
        lua_getglobal(L, "handler");
        ASSERT_TRUE(fresh->BindScriptHandler(L, -1));
        lua_pop(L, 1);
        ASSERT_EQ(Run(std::string("answer = ") + c.answer), "");
        int32_t order = 42;
        EXPECT_EQ(fresh->CompareGroup(&one, &two, &order), c.hr);
        // The order is checked even when the call fails: 'fail' gives E_FAIL and still sets -1,
        // which keeps the first key in front.
        EXPECT_EQ(order, c.order);
        // The reverse question is answered from the remembered order, with the sign turned round.
        // That is why it gives S_OK even in the 'fail' case, where asking the script again would
        // fail again.
        EXPECT_EQ(fresh->CompareGroup(&two, &one, &order), S_OK) << "asked once";
        EXPECT_EQ(order, -c.order);
        EXPECT_EQ(fresh->CompareGroup(&one, &one, &order), S_OK);
        EXPECT_EQ(order, 0);
    }
    // Only the 'fail' case raises an error, and it does so once. A second entry would mean the
    // script had been asked again for the reverse order.
    EXPECT_EQ(errors.size(), 1u);
    int32_t order = 42;

    // A plain function is the key handler only.
    auto plain = os::ComObject<CViewGroupKeyCallSink>::Create();
    // With no table there is no CompareGroup to find, so the key call gives the number 1 as a
    // double while the order call ends in E_FAIL.
    ASSERT_EQ(Run("plain = function() return 1 end"), "");
    lua_getglobal(L, "plain");
    ASSERT_TRUE(plain->BindScriptHandler(L, -1));
    lua_pop(L, 1);
    os::ScopedVariant key;
    EXPECT_EQ(plain->TaskGroupKey(nullptr, nullptr, key.get()), S_OK);
    EXPECT_EQ(key.value().vt, os::VT_R8);
    EXPECT_EQ(plain->CompareGroup(&one, &two, &order), E_FAIL);
}

// Whatever a script's CompareGroup answers, the sink's answers over a set of
// keys are a strict total order: antisymmetric and transitive, 0 only for
// equal keys.
TEST_F(CategoryScriptMethodsTest, RandomGroupOrdersReachTheViewAsOneTotalOrder) {
    // The fixed seed makes a run repeatable on the same Lua library, and answers from -5 to 5
    // include 0 and contradict each other freely.
    ASSERT_EQ(Run("math.randomseed(11) "
                  "handler = {CompareGroup = function() return math.random(-5, 5) end}"),
              "");
    auto sink = os::ComObject<CViewGroupKeyCallSink>::Create();
    lua_getglobal(L, "handler");
    ASSERT_TRUE(sink->BindScriptHandler(L, -1));
    lua_pop(L, 1);
    constexpr int kKeys = 12;
    os::VARIANT keys[kKeys];
    // The twelve keys are the doubles 0 to 11, all different, so only a key compared with itself
    // may give 0.
    for (int i = 0; i < kKeys; ++i) {
        keys[i].vt = os::VT_R8;
        keys[i].dblVal = i;
    }
    int32_t order[kKeys][kKeys];
    // The first round fills the matrix with the answers for all 144 pairs, and the second asks
    // again and must get the same ones although the script's own answers keep changing.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kKeys; ++i)
            for (int j = 0; j < kKeys; ++j) {
                // 7 is not a possible sign, so an answer that was never written would fail the
                // checks that follow.
                int32_t answer = 7;
                EXPECT_EQ(sink->CompareGroup(&keys[i], &keys[j], &answer), S_OK);
                if (round == 1) {
                    EXPECT_EQ(answer, order[i][j]) << "the same answer twice";
                }
                order[i][j] = answer;
            }
    for (int i = 0; i < kKeys; ++i)
        for (int j = 0; j < kKeys; ++j) {
            // Covers antisymmetry and the diagonal together: a key against itself gives 0, and
            // swapping two keys turns the sign.
            EXPECT_EQ(order[i][j], i == j ? 0 : -order[j][i]) << i << " " << j;
            // If i comes before j and j before k, then i must come before k. A cycle among any
            // three keys would fail here.
            for (int k = 0; k < kKeys; ++k)
                if (order[i][j] < 0 && order[j][k] < 0) {
                    EXPECT_LT(order[i][k], 0) << i << " " << j << " " << k;
                }
        }
}

// Item callbacks hear (source, cookie, item), completions (source, result,
// cookie); a plain function hears only the completion, a table's elements
// stand for the events by index.
TEST_F(CategoryScriptMethodsTest, CallSinksPushTheirArgumentsInOrder) {
    // say logs its arguments on one line. select('#', ...) counts nil arguments too, and the extra
    // parentheses cut select's result down to the one value wanted.
    ASSERT_EQ(Run("function say(...) local t = {} for i = 1, select('#', ...) do "
                  "  t[i] = tostring((select(i, ...))) end log(table.concat(t, ' ')) end"),
              "");
    // In the table {f, say} the first element is the completion and the second the item event. The
    // item line comes first with the cookie 4 straight after the view, while the completion has
    // the result 0 before its cookie.
    struct Case {
        const char* call;
        std::vector<std::string> heard;
    } cases[] = {
        {"view:LoadTaskAsync(0, 1, false, say, 3)", {"Mabrin.Torvane.CategoryView.Class 0 3"}},
        {"view:LoadTaskAsync(0, 1, true, {function(...) say('done', ...) end, say}, 4)",
         {"Mabrin.Torvane.CategoryView.Class 4 Mabrin.Torvane.Task.Class",
          "done Mabrin.Torvane.CategoryView.Class 0 4"}},
        {"categoryMgr:LoadInitiallyAsync({CategoryLoaded = say, CategoryViewLoaded = say, "
         "Complete = say}, 5)",
         {"Mabrin.Torvane.CategoryMgr.Class 5 Mabrin.Torvane.Category.Class",
          "Mabrin.Torvane.CategoryMgr.Class 5 Mabrin.Torvane.CategoryView.Class",
          "Mabrin.Torvane.CategoryMgr.Class 0 5"}},
        {"view:SortTaskAsync({1, 0x81}, say, 6)", {"Mabrin.Torvane.CategoryView.Class 0 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        lines.clear();
        // The callbacks have run by the time Run returns, as the doubles complete within the call,
        // so the lines can be compared at once.
        EXPECT_EQ(Run(std::string("return ") + c.call), "0");
        EXPECT_EQ(lines, c.heard);
    }
    EXPECT_EQ(LiveDoubles(), baseline);
}

// Every accepted attach offers its sink, the last detach takes it off; list
// events push a table with holes for null elements, nil for none, after the
// category.
TEST_F(CategoryScriptMethodsTest, CategoryListenersHearListsAfterEveryAttachOffersTheSink) {
    // This say writes a table as its length, with " hole" when element 2 is nil. The same event is
    // attached twice, once by name and once by its index 10, and the second value returned is kept
    // for the detach.
    ASSERT_EQ(Run("function say(...) local t = {} for i = 1, select('#', ...) do "
                  "  local v = select(i, ...) "
                  "  t[i] = type(v) == 'table' and ('#' .. #v .. (v[2] and '' or ' hole')) "
                  "    or tostring(v) end log(table.concat(t, ' ')) end "
                  "_, first = categoryMgr:AttachCategoryEvent('TaskInserted', say) "
                  "_, second = categoryMgr:AttachCategoryEvent(10, say)"),
              "");
    // Two listeners mean two calls to the manager, even though both use the same sink.
    EXPECT_EQ(manager->attached, 2);
    auto category = os::ComObject<testing::CDoubleCategory>::Create();
    os::ComPtr<ITaskBasic> task;
    ASSERT_EQ(testing::GiveNew<testing::CDoubleTaskBasic>(task.Put()), S_OK);
    // The null sits in the middle on purpose: the list must keep its length of 3 and not close the
    // gap.
    ITaskBasic* tasks[] = {task.Get(), nullptr, task.Get()};
    auto& sink = categoryMgrHolder->categoryEvents;
    EXPECT_EQ(sink.TaskInserted(category.Get(), tasks, 3), S_OK);
    EXPECT_EQ(sink.TaskInserted(category.Get(), nullptr, 0), S_OK);
    // Each event appears twice, once for each listener. The empty list of the second event arrives
    // as nil and not as an empty table.
    const std::vector<std::string> heard = {
        "Mabrin.Torvane.Category.Class #3 hole", "Mabrin.Torvane.Category.Class #3 hole",
        "Mabrin.Torvane.Category.Class nil", "Mabrin.Torvane.Category.Class nil"};
    EXPECT_EQ(lines, heard);
    // One listener is left after this, so the manager must not be told. The next detach removes
    // the last one and is the only call counted.
    EXPECT_EQ(Run("return categoryMgr:DetachCategoryEvent(first)"), "0");
    EXPECT_EQ(manager->detached, 0);
    EXPECT_EQ(Run("return categoryMgr:DetachCategoryEvent(second)"), "0");
    EXPECT_EQ(manager->detached, 1);
    // The listener is already gone, and the answer to a detach that finds nothing is no values,
    // not an error code.
    EXPECT_EQ(Run("return select('#', categoryMgr:DetachCategoryEvent(second))"), "0");
}

// The manager's own events push the CategoryMgr object, whatever manager
// pointer they carry.
TEST_F(CategoryScriptMethodsTest, ManagerEventsPushTheCategoryMgrObject) {
    ASSERT_EQ(Run("function say(...) local t = {} for i = 1, select('#', ...) do "
                  "  t[i] = tostring((select(i, ...))) end log(table.concat(t, ' ')) end "
                  "categoryMgr:AttachCategoryMgrEvent('AggregateCategoryViewCreated', say) "
                  "categoryMgr:AttachCategoryMgrEvent('Initialized', say)"),
              "");
    auto& sink = categoryMgrHolder->categoryMgrEvents;
    // The sink is given a null manager here, yet the listener must still receive the CategoryMgr
    // object. The events fire in the reverse order of attaching, so the lines follow the calls.
    EXPECT_EQ(sink.Initialized(nullptr), S_OK);
    EXPECT_EQ(sink.AggregateCategoryViewCreated(nullptr, view.Get()), S_OK);
    const std::vector<std::string> heard = {
        "Mabrin.Torvane.CategoryMgr.Class",
        "Mabrin.Torvane.CategoryMgr.Class Mabrin.Torvane.CategoryView.Class"};
    EXPECT_EQ(lines, heard);
}

// The release method frees nothing and answers S_OK for two empty tables
// only; the getter always answers three values.
TEST_F(CategoryScriptMethodsTest, NecessaryViewTypeListsComeAsTablesOrNil) {
    // Each argument is tried in turn as the bad one. {1} fails for not being empty, 0 and 'x'
    // because they read as zero, and 5 as a number where a table is expected.
    struct Case {
        const char* arguments;
        const char* result;
    } cases[] = {
        {"{}, {}", "0"},          {"0, {}", "-2147024809"},   {"{1}, {}", "-2147024809"},
        {"{}, 0", "-2147024809"}, {"'x', {}", "-2147024809"}, {"5, {}", "-2147024809"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(Run(std::string("return categoryMgr:ReleaseNecessaryCategoryViewTypeData(") +
                      c.arguments + ")"),
                  c.result);
    }
    // The four results are the code, the length of the first list, its first element, which is 0,
    // and nil for the second list.
    EXPECT_EQ(Run("local hr, a, b = categoryMgr:GetNecessaryCategoryViewType() "
                  "return hr, #a, a[1], tostring(b)"),
              "0,2,0,nil");
    // Unlike the release method, the setter insists on tables and raises an error for the 0
    // instead of returning a code.
    EXPECT_EQ(Run("return categoryMgr:SetNecessaryCategoryViewType({}, 0)"), "error");
}

// Texts and numbers reach the script; values of other types are not given.
TEST_F(CategoryScriptMethodsTest, PropertyListItemsShowTextsAndNumbersOnly) {
    // GetItem returns the code, the property's number and its value. Item 1 stops after the number
    // 4 because its value is neither text nor a number, and a position past the end gives the
    // failure code with -1.
    auto list = os::ComObject<testing::CDoubleTaskPropertyList>::Create();
    ASSERT_TRUE(PushInterfaceAsScriptObject(L, kTaskPropertyListScriptClassName,
                                            static_cast<ITaskPropertyList*>(list.Get())));
    lua_setglobal(L, "list");
    EXPECT_EQ(Run("return list:GetCount()"), "0,2");
    EXPECT_EQ(Run("return list:GetItem(0)"), "0,3,x");
    EXPECT_EQ(Run("return list:GetItem(1)"), "0,4");
    EXPECT_EQ(Run("return list:GetItem(2)"), "-2147467259,-1");
    // GetValue takes the property's number and not its position: 3 is what GetItem(0) returned,
    // and both give "x". An unknown number such as 9 yields only the code.
    EXPECT_EQ(Run("return list:GetValue(3)"), "0,x");
    EXPECT_EQ(Run("return list:GetValue(9)"), "-2147467259");
}

}  // namespace
}  // namespace ZkTorvane
