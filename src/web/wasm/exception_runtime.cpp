// The C++ exception runtime of the web build.
//
// The program's recovery, its end and its failures travel as C++ exceptions. Compiled with
// -fwasm-exceptions, a throw becomes the WebAssembly `throw` instruction and every catch a
// landing pad that the browser's unwinder enters; the unwinding itself is the engine's job.
// What the compiler leaves to a runtime is small, and Debian's wasm32 libc++abi is built
// without it, so the web build brings its own:
//
//   __cxa_allocate_exception / __cxa_free_exception   memory for a thrown object and its header
//   __cxa_throw / __cxa_rethrow                        raise it with the C++ tag
//   _Unwind_CallPersonality                            called by each landing pad: reads the
//                                                      function's LSDA and picks the handler
//   __cxa_begin_catch / __cxa_end_catch                hand the object to a handler, destroy it
//                                                      when the last handler is done with it
//   __cxa_current_primary_exception and the rest       std::exception_ptr: a thrown object lives
//                                                      while a pointer holds it, and rethrowing
//                                                      it raises a dependent header over it
//
// A landing pad writes its index and its LSDA into __wasm_lpad_context, calls
// _Unwind_CallPersonality with the thrown pointer and compares the selector it gets back with
// the type indices of its catch clauses; a selector of 0 sends the exception on outwards.
// Whether a handler of type C catches a thrown T (derived to base, qualification, pointers) is
// decided by the type information of libc++abi itself, through the can_catch of its type-info
// classes, so the matching is the compiler's own.
//
// The program is single-threaded in the browser, so the runtime's state is plain globals.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

namespace __cxxabiv1 {

// The base of libc++abi's type-info classes, declared as libc++abi lays it out: after the
// destructors of std::type_info come two placeholders and the test that a handler of this type
// catches an object of `thrownType`, which also moves `adjustedPtr` to the handler's subobject.
class __shim_type_info : public std::type_info {
 public:
  ~__shim_type_info() override;
  virtual void noop1() const;
  virtual void noop2() const;
  virtual bool can_catch(const __shim_type_info* thrownType, void*& adjustedPtr) const = 0;
};

}  // namespace __cxxabiv1

namespace {

// "CLNGC++\0", the exception class of C++ exceptions in the Itanium ABI.
constexpr std::uint64_t kCxxExceptionClass = 0x434C4E47432B2B00;

// A destructor as the WebAssembly C++ ABI compiles it: like a constructor, it returns `this`,
// and an indirect call must name the exact function type.
using Destructor = void* (*)(void*);

// The header in front of every thrown object. A dependent header, raised by rethrowing an
// exception_ptr, has no object of its own and carries its primary's.
struct ExceptionHeader {
  std::uint64_t ExceptionClass;
  ExceptionHeader* Primary;     // the header of the object: itself, unless dependent
  const std::type_info* Type;
  Destructor Destroy;
  ExceptionHeader* NextCaught;  // the exception caught before this one and still held
  void* AdjustedObject;         // the object as the chosen handler sees it
  int Handlers;                 // handlers that hold it now
  int References;               // of a primary: one for its throw and one per exception_ptr
  bool Rethrown;                // on its way out of its handler again: end_catch keeps it
};

// The object follows its header at the alignment of any type.
constexpr std::size_t kObjectAlignment = alignof(std::max_align_t);
constexpr std::size_t kHeaderSpace =
    (sizeof(ExceptionHeader) + kObjectAlignment - 1) / kObjectAlignment * kObjectAlignment;

ExceptionHeader* HeaderOf(void* object) {
  return reinterpret_cast<ExceptionHeader*>(static_cast<char*>(object) - kHeaderSpace);
}
void* ObjectOf(ExceptionHeader* header) { return reinterpret_cast<char*>(header) + kHeaderSpace; }

ExceptionHeader* caughtExceptions = nullptr;  // innermost first
unsigned uncaughtExceptions = 0;

// Drops one reference to a primary; the last one destroys the object.
void Release(ExceptionHeader* primary) {
  if (--primary->References > 0) return;
  if (primary->Destroy != nullptr) primary->Destroy(ObjectOf(primary));
  primary->~ExceptionHeader();
  std::free(primary);
}

[[noreturn]] void Raise(ExceptionHeader* header) {
  ++uncaughtExceptions;
  __builtin_wasm_throw(0, header);
}

// ---- The LSDA, as the compiler writes it for WebAssembly ------------------------------------
//
//   LPStart encoding (omit), its pointer if any; TType encoding and, unless omitted, the ULEB
//   offset to the end of the type table; call-site encoding and the ULEB length of the call-site
//   table; one entry per landing pad (ULEB landing pad, ULEB action: 0 for cleanup only, else
//   one more than the offset of its first action record); the action records (SLEB type index,
//   SLEB offset to the next record from where that offset stands, 0 at the end); the type table,
//   indexed backwards from its end, a null entry standing for catch (...).

constexpr std::uint8_t kOmit = 0xFF;
constexpr std::uint8_t kAbsolute = 0x00;
constexpr std::uint8_t kUleb128 = 0x01;
constexpr std::uint8_t kUdata4 = 0x03;
constexpr std::uint8_t kSleb128 = 0x09;
constexpr std::uint8_t kSdata4 = 0x0B;

// A LEB128 number: seven bits a byte, low first; a signed one extends its last byte's sign.
std::uintptr_t ReadLeb128(const std::uint8_t*& p, bool isSigned) {
  std::uintptr_t value = 0;
  unsigned shift = 0;
  std::uint8_t byte;
  do {
    byte = *p++;
    if (shift < sizeof value * 8) value |= static_cast<std::uintptr_t>(byte & 0x7F) << shift;
    shift += 7;
  } while ((byte & 0x80) != 0);
  if (isSigned && (byte & 0x40) != 0 && shift < sizeof value * 8) value |= ~std::uintptr_t{0} << shift;
  return value;
}

std::uintptr_t ReadUleb128(const std::uint8_t*& p) { return ReadLeb128(p, false); }
std::intptr_t ReadSleb128(const std::uint8_t*& p) { return static_cast<std::intptr_t>(ReadLeb128(p, true)); }

std::uint32_t ReadUnaligned32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A pointer in one of the encodings a wasm32 LSDA uses; none of them is relative.
std::uintptr_t ReadEncoded(const std::uint8_t*& p, std::uint8_t encoding) {
  switch (encoding & 0x0F) {
    case kAbsolute:
    case kUdata4:
    case kSdata4: {
      const std::uint32_t value = ReadUnaligned32(p);
      p += 4;
      return value;
    }
    case kUleb128: return ReadUleb128(p);
    case kSleb128: return static_cast<std::uintptr_t>(ReadSleb128(p));
    default: std::terminate();
  }
}

// The handler catch type number `index` of the type table ending at `typeTableEnd`.
const __cxxabiv1::__shim_type_info* CatchType(const std::uint8_t* typeTableEnd, std::uint8_t encoding,
                                              std::intptr_t index) {
  if ((encoding & 0x0F) != kAbsolute && (encoding & 0x0F) != kUdata4 && (encoding & 0x0F) != kSdata4) {
    std::terminate();  // a type table of variable-length entries cannot be indexed
  }
  const std::uint8_t* entry = typeTableEnd - index * 4;
  return reinterpret_cast<const __cxxabiv1::__shim_type_info*>(ReadEncoded(entry, encoding));
}

// The type index of the first catch clause of landing pad `padIndex` that catches `header`'s
// object, with the object as that clause sees it; 0 when none does.
std::intptr_t FindHandler(const std::uint8_t* lsda, std::uintptr_t padIndex, ExceptionHeader* header) {
  if (lsda == nullptr) return 0;
  const std::uint8_t* p = lsda;
  const std::uint8_t lpStartEncoding = *p++;
  if (lpStartEncoding != kOmit) (void)ReadEncoded(p, lpStartEncoding);
  const std::uint8_t typeEncoding = *p++;
  const std::uint8_t* typeTableEnd = nullptr;
  if (typeEncoding != kOmit) {
    const std::uintptr_t offset = ReadUleb128(p);
    typeTableEnd = p + offset;
  }
  ++p;  // the call-site encoding: always ULEB128 for WebAssembly
  const std::uintptr_t callSiteLength = ReadUleb128(p);
  const std::uint8_t* const actions = p + callSiteLength;
  const std::uint8_t* const callSitesEnd = actions;

  std::uintptr_t actionEntry = 0;
  bool found = false;
  for (std::uintptr_t index = 0; p < callSitesEnd; ++index) {
    (void)ReadUleb128(p);  // the landing pad, which is the index itself
    const std::uintptr_t action = ReadUleb128(p);
    if (index == padIndex) {
      actionEntry = action;
      found = true;
      break;
    }
  }
  if (!found) std::terminate();  // a landing pad the table does not know
  if (actionEntry == 0) return 0;  // cleanup only

  const bool ours = header->ExceptionClass == kCxxExceptionClass;
  const std::uint8_t* action = actions + (actionEntry - 1);
  for (;;) {
    const std::intptr_t typeIndex = ReadSleb128(action);
    if (typeIndex > 0) {
      const __cxxabiv1::__shim_type_info* catchType = CatchType(typeTableEnd, typeEncoding, typeIndex);
      if (catchType == nullptr) {  // catch (...)
        header->AdjustedObject = ObjectOf(header->Primary);
        return typeIndex;
      }
      void* adjusted = ObjectOf(header->Primary);
      if (ours && catchType->can_catch(static_cast<const __cxxabiv1::__shim_type_info*>(header->Type), adjusted)) {
        header->AdjustedObject = adjusted;
        return typeIndex;
      }
    } else if (typeIndex < 0) {
      std::terminate();  // a throw(...) list on a function is gone from C++17 on
    }
    const std::uint8_t* next = action;
    const std::intptr_t offset = ReadSleb128(next);
    if (offset == 0) return 0;
    action += offset;
  }
}

}  // namespace

extern "C" {

// Written by each landing pad before it calls _Unwind_CallPersonality; the selector is the
// answer.
struct WasmLandingPadContext {
  std::uintptr_t LandingPadIndex;
  const std::uint8_t* Lsda;
  std::intptr_t Selector;
};
WasmLandingPadContext __wasm_lpad_context;

enum UnwindReasonCode { kUrcHandlerFound = 6, kUrcContinueUnwind = 8 };

int _Unwind_CallPersonality(void* thrown) {
  auto* header = static_cast<ExceptionHeader*>(thrown);
  __wasm_lpad_context.Selector =
      FindHandler(__wasm_lpad_context.Lsda, __wasm_lpad_context.LandingPadIndex, header);
  return __wasm_lpad_context.Selector != 0 ? kUrcHandlerFound : kUrcContinueUnwind;
}

void* __cxa_allocate_exception(std::size_t size) noexcept {
  const std::size_t total = (kHeaderSpace + size + kObjectAlignment - 1) / kObjectAlignment * kObjectAlignment;
  void* memory = std::aligned_alloc(kObjectAlignment, total);
  if (memory == nullptr) std::terminate();  // nothing could be thrown to report it
  auto* header = new (memory) ExceptionHeader{};
  return ObjectOf(header);
}

void __cxa_free_exception(void* object) noexcept {
  ExceptionHeader* header = HeaderOf(object);
  header->~ExceptionHeader();
  std::free(header);
}

[[noreturn]] void __cxa_throw(void* object, std::type_info* type, Destructor destructor) {
  ExceptionHeader* header = HeaderOf(object);
  header->ExceptionClass = kCxxExceptionClass;
  header->Primary = header;
  header->Type = type;
  header->Destroy = destructor;
  header->References = 1;
  // A catch (...) alone calls no personality: its handler sees the object as thrown.
  header->AdjustedObject = object;
  Raise(header);
}

void* __cxa_begin_catch(void* thrown) noexcept {
  auto* header = static_cast<ExceptionHeader*>(thrown);
  if (header->Rethrown) {
    header->Rethrown = false;
  }
  if (header->Handlers == 0) {
    header->NextCaught = caughtExceptions;
    caughtExceptions = header;
  }
  ++header->Handlers;
  if (uncaughtExceptions > 0) --uncaughtExceptions;
  return header->AdjustedObject;
}

void __cxa_end_catch() {
  ExceptionHeader* header = caughtExceptions;
  if (header == nullptr) return;
  if (--header->Handlers > 0) return;
  caughtExceptions = header->NextCaught;
  if (header->Rethrown) return;  // in flight again; its next handler takes it
  if (header->Primary == header) {
    Release(header);
  } else {
    Release(header->Primary);
    header->~ExceptionHeader();
    std::free(header);
  }
}

[[noreturn]] void __cxa_rethrow() {
  ExceptionHeader* header = caughtExceptions;
  if (header == nullptr) std::terminate();  // "throw;" outside any handler
  header->Rethrown = true;
  Raise(header);
}

void* __cxa_get_exception_ptr(void* thrown) noexcept {
  return static_cast<ExceptionHeader*>(thrown)->AdjustedObject;
}

unsigned __cxa_uncaught_exceptions() noexcept { return uncaughtExceptions; }
bool __cxa_uncaught_exception() noexcept { return uncaughtExceptions != 0; }

void __cxa_increment_exception_refcount(void* object) noexcept {
  if (object != nullptr) ++HeaderOf(object)->References;
}

void __cxa_decrement_exception_refcount(void* object) noexcept {
  if (object != nullptr) Release(HeaderOf(object));
}

void* __cxa_current_primary_exception() noexcept {
  if (caughtExceptions == nullptr) return nullptr;
  ExceptionHeader* primary = caughtExceptions->Primary;
  ++primary->References;
  return ObjectOf(primary);
}

void __cxa_rethrow_primary_exception(void* object) {
  if (object == nullptr) return;
  ExceptionHeader* primary = HeaderOf(object);
  void* memory = std::aligned_alloc(alignof(ExceptionHeader), sizeof(ExceptionHeader));
  if (memory == nullptr) std::terminate();
  auto* dependent = new (memory) ExceptionHeader{};
  dependent->ExceptionClass = kCxxExceptionClass;
  dependent->Primary = primary;
  dependent->Type = primary->Type;
  dependent->AdjustedObject = object;
  ++primary->References;
  Raise(dependent);
}

}  // extern "C"
