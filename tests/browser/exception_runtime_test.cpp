// The web build's exception runtime under the shapes of throw and catch the program and the
// standard library use: each case throws, catches and says what it expected to see.
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

int liveObjects = 0;  // thrown objects not yet destroyed

// Counts constructions against destructions. The declared copy constructor also suppresses an
// implicit move constructor, so each way of making an object raises the count that its destructor
// lowers.
struct Counted {
  Counted() { ++liveObjects; }
  Counted(const Counted&) { ++liveObjects; }
  ~Counted() { --liveObjects; }
};

struct Failure : std::runtime_error, Counted {
  explicit Failure(const char* text) : std::runtime_error(text) {}
};
struct End : Counted {
  explicit End(int status) : Status(status) {}
  int Status;
};
struct Left {
  int LeftValue = 1;
  virtual ~Left() = default;
};
// Its value differs from LeftValue on purpose of the check: a handler given the address of the
// Left part instead of the Right part would not find 2.
struct Right {
  int RightValue = 2;
  virtual ~Right() = default;
};
struct Both : Left, Right, Counted {};
// Has no Counted base, because PointerToBase keeps a static one that outlives the case and would
// leave liveObjects above 0 when main looks.
struct Pair : Left, Right {};

struct Unwound {
  int& Count;
  // Runs while the exception is in flight, so exactly one must be uncaught. Otherwise the count
  // drops to -1000, from which the few guards left cannot bring it back to the expected 6.
  ~Unwound() {
    ++Count;
    if (std::uncaught_exceptions() != 1) Count = -1000;
  }
};

[[noreturn]] void ThrowFailure() { throw Failure("boom"); }
// Kept out of line so that there are calls with frames to unwind. The guard is built before the
// depth is tested, so the frame that throws has one too: depth 5 makes guards at 5, 4, 3, 2, 1 and
// 0, six in all.
[[noreturn]] __attribute__((noinline)) void ThrowThroughFrames(int depth, int& unwound) {
  Unwound guard{unwound};
  if (depth == 0) throw End(7);
  ThrowThroughFrames(depth - 1, unwound);
}

bool ExactClass() {
  try {
    ThrowFailure();
  } catch (const Failure& failure) {
    return std::string_view(failure.what()) == "boom";
  }
}

bool BaseClass() {
  try {
    ThrowFailure();
  } catch (const std::exception& failure) {
    return std::string_view(failure.what()) == "boom";
  }
}

bool SecondBaseAdjusted() {
  try {
    throw Both{};
  } catch (const Right& right) {
    return right.RightValue == 2;
  }
}

bool FirstMatchingClause() {
  try {
    throw End(3);
  } catch (const Failure&) {
    // Reaching an earlier clause means that a type was matched wrongly; reaching the last one
    // means that End was passed over.
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const End& end) {
    return end.Status == 3;
  } catch (...) {
    return false;
  }
}

bool CatchAll() {
  try {
    throw 42;
  } catch (...) {
    return true;
  }
}

bool ByValue() {
  try {
    throw End(9);
  } catch (End end) {
    return end.Status == 9 && liveObjects == 2;  // the thrown object and the handler's copy
  }
}

bool PointerToBase() {
  static Pair pair;
  try {
    throw &pair;
  } catch (Right* right) {
    // The static_cast yields the address of the Right part inside the Pair, so the pointer must
    // have been adjusted on its way to the handler, not just passed on.
    return right == static_cast<Right*>(&pair) && right->RightValue == 2;
  }
}

bool CleanupsOnTheWay() {
  int unwound = 0;
  try {
    ThrowThroughFrames(5, unwound);
  } catch (const End& end) {
    return end.Status == 7 && unwound == 6;
  }
}

bool InnerTryDoesNotMatch() {
  try {
    try {
      ThrowFailure();
    } catch (const End&) {
      return false;
    }
  } catch (const std::runtime_error& failure) {
    return std::string_view(failure.what()) == "boom";
  }
}

bool Rethrow() {
  const void* first = nullptr;
  try {
    try {
      ThrowFailure();
    } catch (const Failure& failure) {
      // The address is kept as a bare pointer for comparison only. If the rethrow made a copy, the
      // outer handler would see another address or a second live object.
      first = &failure;
      throw;
    }
  } catch (const Failure& failure) {
    return &failure == first && liveObjects == 1;
  }
}

bool ThrowInsideHandler() {
  try {
    try {
      ThrowFailure();
    } catch (const Failure&) {
      throw End(5);
    }
  } catch (const End& end) {
    return end.Status == 5 && liveObjects == 1;  // the first is gone once its handler is left
  }
}

bool NestedHandlers() {
  try {
    throw End(1);
  } catch (const End& outer) {
    try {
      ThrowFailure();
    } catch (const Failure&) {
      // The End being handled outside and the Failure being handled here are both alive; once this
      // handler is left only the End remains, which the return below checks.
      if (liveObjects != 2) return false;
    }
    return outer.Status == 1 && liveObjects == 1;
  }
}

bool StandardBadAlloc() {
  try {
    throw std::bad_alloc();
  } catch (const std::exception& failure) {
    // The text of what() is left to the library, so it is compared with that of a fresh bad_alloc
    // instead of a fixed string.
    return std::string_view(failure.what()) == std::bad_alloc().what();
  }
}

bool ExceptionPointer() {
  std::exception_ptr kept;
  try {
    ThrowFailure();
  } catch (const Failure&) {
    kept = std::current_exception();
  }
  if (liveObjects != 1) return false;  // the pointer keeps the object past its handler
  try {
    std::rethrow_exception(kept);
  } catch (const std::runtime_error& failure) {
    if (std::string_view(failure.what()) != "boom") return false;
  }
  // Gives up the reference that kept the Failure alive, so that main finds liveObjects back at 0.
  kept = nullptr;
  return true;
}

bool CatchAllKeepsAndRaisesAgain() {
  std::exception_ptr kept;
  try {
    throw End(4);
  } catch (...) {
    // The handler does not name the type, yet the pointer must preserve it: the rethrow below has
    // to match End again.
    kept = std::current_exception();
  }
  try {
    std::rethrow_exception(kept);
  } catch (const End& end) {
    if (end.Status != 4) return false;
  }
  kept = nullptr;
  return true;
}

// Has no result of its own to test. An object left behind by each throw would show in main, as a
// liveObjects of 100000 instead of 0.
bool ManyThrows() {
  for (int i = 0; i < 100000; ++i) {
    try {
      ThrowFailure();
    } catch (const Failure&) {
    }
  }
  return true;
}

struct Case {
  const char* Reason;
  bool (*Run)();
};

constexpr Case kCases[] = {
    {"a class is caught by its own type", ExactClass},
    {"a class is caught by a base two levels up", BaseClass},
    {"a second base class sees its own subobject", SecondBaseAdjusted},
    {"the first clause that matches is taken, others skipped", FirstMatchingClause},
    {"catch (...) takes a thrown int", CatchAll},
    {"a handler by value gets a copy of its own", ByValue},
    {"a thrown pointer is caught as a pointer to a base", PointerToBase},
    {"every frame's locals are destroyed on the way out", CleanupsOnTheWay},
    {"an inner try that does not match lets the outer catch", InnerTryDoesNotMatch},
    {"throw; raises the same object again", Rethrow},
    {"a throw inside a handler ends the first exception", ThrowInsideHandler},
    {"a handler inside a handler keeps both, then the outer one", NestedHandlers},
    {"the standard library's own exceptions are caught by base", StandardBadAlloc},
    {"an exception_ptr keeps the object and raises it again", ExceptionPointer},
    {"catch (...) keeps the object in an exception_ptr", CatchAllKeepsAndRaisesAgain},
    {"a hundred thousand throws in a row", ManyThrows},
};

}  // namespace

int main() {
  int failed = 0;
  for (const Case& c : kCases) {
    const bool caught = c.Run();
    // A case passes only if it also leaves nothing behind: no live thrown object and no exception
    // still counted as uncaught. An exception that escapes Run is not caught here and ends the
    // whole program.
    const bool ok = caught && liveObjects == 0 && std::uncaught_exceptions() == 0;
    std::printf("%s  %s\n", ok ? "ok  " : "FAIL", c.Reason);
    if (!ok) ++failed;
    // Keeps a leak in one case from failing the cases after it.
    liveObjects = 0;
  }
  return failed == 0 ? 0 : 1;
}
