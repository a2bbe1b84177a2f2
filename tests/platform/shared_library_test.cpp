// SharedLibrary and LazyLibrary: libraries and functions that are there,
// a library that is missing, a function the library lacks, and many
// threads asking for a library at once. libm stands in for a real library.
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lazy_library.h"
#include "platform/shared_library.h"

namespace tarvio::test {
namespace {

using platform::LazyLibrary;
using platform::SharedLibrary;

// The glibc math library's file name, opened by name so the loader's own search path finds it.
constexpr const char* MATH = "libm.so.6";
// A name no loader search can find, so open fails with the loader's own reason rather than the
// test's.
constexpr const char* MISSING_LIBRARY = "libtarvio-no-such-library.so.1";
// A symbol libm does not export, so the library opens but resolve fails.
constexpr const char* MISSING_FUNCTION = "tarvio_no_such_function";

// Its address pre-fills the function pointer, so the test can see a failed resolve overwrite it
// with null rather than leave it as it was.
void not_from_the_library() {}

// Each part is looked for on its own as a substring, so the wording between the test's prefix and
// the loader's message may vary; EXPECT rather than ASSERT reports every missing part, not just
// the first.
void expect_contains_all(const std::string& text, const std::vector<std::string>& parts) {
    for (const auto& part : parts)
        EXPECT_NE(text.find(part), std::string::npos) << "'" << part << "' not in: " << text;
}

TEST(SharedLibrary, OpensByNameAndResolvesTypedFunctions) {
    std::string error;
    // The result is tested as a bool and then dereferenced, so ASSERT_TRUE must stop the test
    // before any use when open fails; error then holds the reason.
    auto math = SharedLibrary::open(MATH, error);
    ASSERT_TRUE(math) << error;
    // The name is kept as it was given, not as a resolved path.
    EXPECT_EQ(math->file_name(), MATH);

    // The pointer's type chooses the type resolve casts to, so cos is called as double(double);
    // cos(0.0) is exactly 1.0.
    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(math->resolve("cos", cosine, error)) << error;
    EXPECT_EQ(cosine(0.0), 1.0);

    // After the move, *math is no longer used; the new object must still resolve symbols, which
    // shows the loaded handle moved with it.
    SharedLibrary moved = std::move(*math);  // the handle goes along and still serves
    double (*sine)(double) = nullptr;
    ASSERT_TRUE(moved.resolve("sin", sine, error)) << error;
    EXPECT_EQ(sine(0.0), 0.0);
}

TEST(SharedLibrary, FailuresNameTheLibraryTheFunctionAndTheLoadersReason) {
    struct Case {
        const char* what;
        const char* library;
        const char* function;  // null: only the opening is tried
        std::vector<std::string> error_parts;
    };
    // Each case pairs the prefix the code writes ("<name> could not be loaded: ") with a phrase
    // from the loader; an empty name is refused before the loader is asked, and /etc/passwd exists
    // but is not a shared object, so the loader rejects its header.
    const Case cases[] = {
        {"missing library",
         MISSING_LIBRARY,
         nullptr,
         {std::string(MISSING_LIBRARY) + " could not be loaded: ",
          "cannot open shared object file"}},
        {"no name", "", nullptr, {"no library name given"}},
        {"file that is no library",
         "/etc/passwd",
         nullptr,
         {"/etc/passwd could not be loaded: ", "invalid ELF header"}},
        {"missing function",
         MATH,
         MISSING_FUNCTION,
         {std::string(MATH) + " has no function " + MISSING_FUNCTION + ": ", "undefined symbol"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto library = SharedLibrary::open(c.library, error);
        // A failed open must leave the result empty; the error text is checked after the branch in
        // both cases.
        if (!c.function) {
            EXPECT_FALSE(library);
        } else {
            ASSERT_TRUE(library) << error;
            void (*function)() = &not_from_the_library;
            EXPECT_FALSE(library->resolve(c.function, function, error));
            // A failed resolve writes null into the out pointer, replacing the non-null address
            // set above.
            EXPECT_EQ(function, nullptr);
        }
        expect_contains_all(error, c.error_parts);
    }
}

// A table of libm functions whose names a test chooses; counts its look-ups.
struct MathTable {
    // Static because LazyLibrary calls the static resolve with no other setup, so each test sets
    // the names before the first get.
    static inline std::vector<std::string> names;
    // Atomic because in the threaded test resolve runs on whichever thread loads; tests reset it
    // because it outlives each LazyLibrary.
    static inline std::atomic<int> resolves{0};

    // The functions vector is sized first, so index i matches names[i]; the loop stops at the
    // first name that fails, which leaves the later entries null and error set.
    static bool resolve(const SharedLibrary& library, MathTable& table, std::string& error) {
        ++resolves;
        table.functions.assign(names.size(), nullptr);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!library.resolve(names[i].c_str(), table.functions[i], error))
                return false;
        }
        return true;
    }

    // In the order of names: the tests call functions[0] as cos(0) = 1 and functions[1] as sqrt(4)
    // = 2.
    std::vector<double (*)(double)> functions;
};

TEST(LazyLibrary, GivesTheTableOrSaysWhatIsMissingAndKeepsTheAnswer) {
    struct Case {
        const char* what;
        const char* library;
        std::vector<std::string> names;
        bool loads;
        std::vector<std::string> error_parts;
    };
    // "all there" has no error parts, so the check passes only because nothing is looked for; the
    // failing cases need the library's name, and for a missing function also that function's name.
    const Case cases[] = {
        {"all there", MATH, {"cos", "sqrt"}, true, {}},
        {"missing library", MISSING_LIBRARY, {"cos"}, false, {MISSING_LIBRARY, "cannot open"}},
        {"one function missing",
         MATH,
         {"cos", MISSING_FUNCTION, "sqrt"},
         false,
         {MATH, MISSING_FUNCTION, "undefined symbol"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be set before the first get, because resolve reads the names then.
        MathTable::names = c.names;
        MathTable::resolves = 0;
        LazyLibrary<MathTable> library(c.library);
        EXPECT_EQ(MathTable::resolves, 0);  // nothing before the first use

        const MathTable* table = library.get();
        // get gives null whether opening or resolving failed.
        EXPECT_EQ(table != nullptr, c.loads);
        if (table) {
            EXPECT_EQ(table->functions[0](0.0), 1.0);
            EXPECT_EQ(table->functions[1](4.0), 2.0);
            EXPECT_EQ(library.error(), "");
        }
        expect_contains_all(library.error(), c.error_parts);

        // A failure is kept too: the missing library gives null again without a second try.
        EXPECT_EQ(library.get(), table);  // asked again: the same answer, not loaded again
        // resolve runs only once the library opened: "one function missing" counts 1 although it
        // fails, while the missing library counts 0.
        EXPECT_EQ(MathTable::resolves, c.library == std::string(MATH) ? 1 : 0);
    }
}

TEST(LazyLibrary, ThreadsAskingAtOnceLoadItOnceAndAllGetTheTable) {
    MathTable::names = {"cos"};
    MathTable::resolves = 0;
    LazyLibrary<MathTable> library(MATH);

    constexpr int THREADS = 8;
    // A spin barrier: each thread counts itself down, then waits until all 8 have, so the get
    // calls come as close together as possible.
    std::atomic<int> waiting{THREADS};
    // Each thread writes only its own slot; the slots are read only after join.
    std::vector<const MathTable*> seen(THREADS, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting.load() > 0) {
            }  // all start asking together
            seen[i] = library.get();
        });
    }
    for (auto& thread : threads)
        thread.join();

    // One resolve in total despite 8 threads calling get at once.
    EXPECT_EQ(MathTable::resolves, 1);
    // Stops the test before seen[0] is dereferenced below.
    ASSERT_NE(seen[0], nullptr) << library.error();
    for (const MathTable* table : seen)
        EXPECT_EQ(table, seen[0]);
    EXPECT_EQ(seen[0]->functions[0](0.0), 1.0);
}

}  // namespace
}  // namespace tarvio::test
