#include "panel/main_loop.hpp"

#include <array>
#include <functional>
#include <new>
#include <span>
#include <string>

#include "core/extra_file.hpp"
#include "core/single_math.hpp"
#include "panel/edit_rules.hpp"
#include "panel/extra_rules.hpp"
#include "panel/panel_colours.hpp"
#include "panel/results_panel.hpp"
#include "panel/save_command.hpp"
#include "panel/screen_layout.hpp"
#include "panel/second_page.hpp"
#include "panel/second_page_layout.hpp"
#include "panel/value_fields.hpp"

namespace kalvor {
namespace {

enum class Command {
  kEditLeft,
  kEditRight,
  kEditPageDown,
  kEditPageUp,
  kEditPlus,
  kEditMinus,
  kSelectDown,
  kSelectUp,
  kRecompute,
  kRecomputeOnDiameter,
  kNotes,
  kSave,
  kToggleFixedSpacing,
  kToggleAccuracyLine,
  kTogglePage,
  kSolve,
  kExit,
};

// What follows a command of stage 1.
enum class Afterwards : std::uint8_t {
  kStage2,              // the key goes on to stage 2
  kLoop,                // back to the loop
  kLoopUnlessAtTheEnd,  // back to the loop; with the selection already at its end, nothing, and stage 2
};

struct ScanBinding {
  std::uint8_t ScanCode;
  Command Action;
  Afterwards Then;
};

struct CharacterBinding {
  std::uint8_t Character;
  Command Action;
};

template <typename Binding, std::size_t N, std::size_t M>
constexpr std::array<Binding, N + M> Joined(const std::array<Binding, N>& first, const std::array<Binding, M>& then) {
  std::array<Binding, N + M> joined{};
  for (std::size_t i = 0; i < N; ++i) joined[i] = first[i];
  for (std::size_t i = 0; i < M; ++i) joined[N + i] = then[i];
  return joined;
}

// Stage 1: by the key's position. The keys of either page: the same keys step and select the
// values, recompute, show the notes, save and turn the page. P, for "pagina", is a letter, so
// it acts in either case and with Ctrl or Alt, and follows the keyboard layout, as the others do.
constexpr std::array kScanCommandsOfBothPages = {
    ScanBinding{scan::kLeft, Command::kEditLeft, Afterwards::kStage2},
    ScanBinding{scan::kRight, Command::kEditRight, Afterwards::kStage2},
    ScanBinding{scan::kPageDown, Command::kEditPageDown, Afterwards::kStage2},
    ScanBinding{scan::kPageUp, Command::kEditPageUp, Afterwards::kStage2},
    ScanBinding{scan::kDown, Command::kSelectDown, Afterwards::kLoopUnlessAtTheEnd},
    ScanBinding{scan::kUp, Command::kSelectUp, Afterwards::kLoopUnlessAtTheEnd},
    ScanBinding{scan::kQ, Command::kRecompute, Afterwards::kStage2},
    ScanBinding{scan::kD, Command::kRecompute, Afterwards::kStage2},
    ScanBinding{scan::kH, Command::kNotes, Afterwards::kLoop},
    ScanBinding{scan::kM, Command::kSave, Afterwards::kLoop},
    ScanBinding{scan::kP, Command::kTogglePage, Afterwards::kLoop},
};
// F and N only on the first page, where their marks are; on the second they have no command.
constexpr auto kScanCommands = Joined(kScanCommandsOfBothPages, std::array{
    ScanBinding{scan::kF, Command::kToggleFixedSpacing, Afterwards::kLoop},
    ScanBinding{scan::kN, Command::kToggleAccuracyLine, Afterwards::kLoop},
});
constexpr auto kSecondPageScanCommands = kScanCommandsOfBothPages;

// Stage 2: by the character the key produced. Enter recomputes on the first page's diameter,
// and on the second page's target works out the design.
constexpr std::array kCharacterCommandsOfBothPages = {
    CharacterBinding{'+', Command::kEditPlus},
    CharacterBinding{'-', Command::kEditMinus},
    CharacterBinding{27, Command::kExit},
};
constexpr auto kCharacterCommands =
    Joined(kCharacterCommandsOfBothPages, std::array{CharacterBinding{13, Command::kRecomputeOnDiameter}});
constexpr auto kSecondPageCharacterCommands =
    Joined(kCharacterCommandsOfBothPages, std::array{CharacterBinding{13, Command::kSolve}});

// Where the second page shows the save's notice: its message row, not the frame's.
constexpr layout::Place kSecondPageSaveNotice{layout::second::kMessagePlace.Row, layout::kSaveNoticePlace.Column};

constexpr std::string_view kNotesCommandLine = "lis note.txt";
constexpr std::uint32_t kSelfCheckLocation = 0x0001'0004;
constexpr int kExitStatus = 0;  // after Esc

}  // namespace

Program::Program(Platform& platform)
    : platform_(platform), console_(platform), panel_(console_), params_(platform.Files()) {}

std::optional<int> Program::Run() {
  Outcome outcome = Start();
  while (outcome.What == Outcome::Kind::kGoOn) outcome = Step();
  if (outcome.What == Outcome::Kind::kWait) return std::nullopt;
  params_.Close();
  return outcome.ExitStatus;
}

template <typename Action>
Outcome Program::Guarded(Action action) {
  try {
    return action();
  } catch (const RunTimeError&) {
    Recover();
  } catch (const std::bad_alloc&) {
    Recover();
  }
  return Outcome::GoOn();
}

Outcome Program::Start() {
  console_.SetPrintArea(1, kScreenRows);
  console_.ClearScreen();
  if (const ExecutableCheck check = platform_.VerifyExecutable(); check != ExecutableCheck::kIntact) {
    std::string message(check == ExecutableCheck::kUnreadable ? failure::kExecutableUnreadable
                                                              : failure::kIntegrityCheckFailed);
    // The system's reason follows, so that a cause of its own (too many open files, say) is
    // not taken for a file the user may not read.
    if (const std::string cause = check == ExecutableCheck::kUnreadable ? platform_.ExecutableCheckCause() : "";
        !cause.empty()) {
      message += ": " + cause;
    }
    const RunTimeError failure(message, kSelfCheckLocation);
    failureReport_ = FailureReportLine(failure);
    return console_.ReportUnrecoveredFailure(failure);
  }
  // From here on every run-time failure ends in the recovery below. The second page's file
  // stands alone: whatever it holds, the design comes from PARAM.DAT as ever.
  extraFile_ = ReadExtraFile(platform_.Files(), panel_.Second.Inputs);
  bool loaded = true;
  try {
    params_.LoadParams(panel_.Design.Saved);
  } catch (const RunTimeError&) {
    loaded = false;
  } catch (const std::bad_alloc&) {
    loaded = false;
  }
  if (!loaded) {
    Recover();
    return Outcome::GoOn();
  }
  return Guarded([this] {
    EnterPanel();
    return Outcome::GoOn();
  });
}

Outcome Program::Step() {
  const KeyRead read = console_.ReadKey();
  switch (read.What) {
    case KeyRead::Kind::kKey: return HandleKey(read.Key);
    case KeyRead::Kind::kNoKeyYet: return Outcome::Wait();
    case KeyRead::Kind::kInputGone: return Outcome::End(read.ExitStatus);
  }
  return Outcome::Wait();
}

Outcome Program::HandleKey(KeyEvent key) {
  return Guarded([this, key] { return Handle(key); });
}

Outcome Program::Handle(KeyEvent key) {
  const Outcome outcome = DispatchKey(key);
  if (outcome.What == Outcome::Kind::kGoOn) DrawFields();
  return outcome;
}

void Program::Recover() {
  for (;;) {
    RestoreDefaults();
    try {
      EnterPanel();
      return;
    } catch (const RunTimeError&) {
    } catch (const std::bad_alloc&) {
    }
  }
}

void Program::RestoreDefaults() {
  panel_.Design.Saved = kDefaultParams;
  panel_.Design.FixedSpacing = false;
}

void Program::DrawFields() {
  if (panel_.Second.Shown) {
    DrawExtraFields(console_, panel_.Second);
  } else {
    DrawValueFields(console_, panel_.Design);
  }
}

void Program::RedrawShownPage() {
  if (panel_.Second.Shown) {
    RedrawSecondPage(panel_);
  } else {
    RedrawPanel(panel_);
  }
}

void Program::EnterPanel() {
  DesignState& design = panel_.Design;
  panel_.Second.Shown = false;
  design.SetPersistent(design.Saved);
  design.InductanceEntry() = 1.0f;
  design.PitchRatio = Store(Divide(design.Saved[Item::CoilLength], design.Saved[Item::Turns]));
  RedrawPanel(panel_);
  DrawValueFields(console_, panel_.Design);
}

Outcome Program::DispatchKey(KeyEvent key) {
  DesignState& design = panel_.Design;
  SecondPage& second = panel_.Second;
  const bool onSecondPage = second.Shown;
  const auto edit = [&](EditKey editKey) {
    if (onSecondPage) {
      ApplyExtraKey(editKey, second.Selected, second.Inputs, second.StartFrequency);
      second.Message.clear();
      UpdateSecondPage(panel_);
      return;
    }
    ApplyEditKey(editKey, design);
    UpdateResults(panel_);
  };
  const auto recompute = [&] {
    if (onSecondPage) {
      second.Message.clear();
      UpdateSecondPage(panel_);
    } else {
      UpdateResults(panel_);
    }
  };
  // The first page recomputes after a move of the selection; on the second no figure depends
  // on which input is selected, so only its message goes.
  const auto selectionMoved = [&] {
    if (onSecondPage) {
      ClearSecondPageMessage(panel_);
    } else {
      UpdateResults(panel_);
    }
  };

  // What a command did, for the table to decide what follows.
  enum class Done { kActed, kNothingToDo, kEnd };
  const auto carry = [&](Command command) -> Done {
    switch (command) {
      case Command::kEditLeft: edit(EditKey::Left); break;
      case Command::kEditRight: edit(EditKey::Right); break;
      case Command::kEditPageDown: edit(EditKey::PageDown); break;
      case Command::kEditPageUp: edit(EditKey::PageUp); break;
      case Command::kEditPlus: edit(EditKey::Plus); break;
      case Command::kEditMinus: edit(EditKey::Minus); break;
      case Command::kSelectDown:
        if (onSecondPage) {
          if (!MoveExtraSelection(second, true)) return Done::kNothingToDo;
        } else {
          if (design.Selection >= SelectionOf(kLastItem)) return Done::kNothingToDo;
          design.Selection += 1;
        }
        selectionMoved();
        break;
      case Command::kSelectUp:
        if (onSecondPage) {
          if (!MoveExtraSelection(second, false)) return Done::kNothingToDo;
        } else {
          if (design.Selection <= SelectionOf(kFirstItem)) return Done::kNothingToDo;
          design.Selection -= 1;
        }
        selectionMoved();
        break;
      case Command::kRecompute: recompute(); break;
      case Command::kRecomputeOnDiameter:
        if (design.Selects(Item::FormerDiameter)) UpdateResults(panel_);
        break;
      case Command::kNotes:
        UseColours(console_, colours::kNormal);
        console_.ClearScreen();
        console_.RunCommand(kNotesCommandLine);
        second.Message.clear();
        RedrawShownPage();
        break;
      case Command::kSave: {
        UseColours(console_, colours::kNormal);
        // Once the second page has been shown its inputs are saved too; before, the save is
        // the parameter file's alone.
        const std::function<bool()> saveExtras = [this] { return WriteExtraFile(platform_.Files(), panel_.Second.Inputs); };
        SaveParams(console_, panel_.Design, params_, second.Opened ? saveExtras : std::function<bool()>{},
                   onSecondPage ? kSecondPageSaveNotice : layout::kSaveNoticePlace);
        second.Message.clear();
        RedrawShownPage();
        break;
      }
      case Command::kToggleFixedSpacing:
        if (!design.FixedSpacing) design.PitchRatio = Store(Divide(design.CoilLength(), design.Turns()));
        design.FixedSpacing = !design.FixedSpacing;
        UpdateResults(panel_);
        break;
      case Command::kToggleAccuracyLine:
        if (panel_.Accuracy.On()) {
          panel_.Accuracy.TurnOff(console_);
        } else {
          panel_.Accuracy.TurnOn();
        }
        UpdateResults(panel_);
        break;
      case Command::kTogglePage:
        // Either way the first page is left or found as after a full redraw: the former
        // diameter selected, the inductance from the geometry.
        design.Select(Item::FormerDiameter);
        second.Message.clear();
        if (onSecondPage) {
          second.Shown = false;
          UseColours(console_, colours::kNormal);
          RedrawPanel(panel_);
        } else {
          second.Shown = true;
          if (!second.Opened && extraFile_ == ExtraFileRead::kRefused) {
            second.Message = layout::second::kFileRefused;
            second.MessageIsProblem = true;
          }
          second.Opened = true;
          RedrawSecondPage(panel_);
        }
        break;
      case Command::kSolve:
        if (SelectsTarget(second)) SolveForTarget(panel_);
        break;
      case Command::kExit:
        UseColours(console_, colours::kNormal);
        console_.ClearScreen();
        params_.Close();
        console_.EndProgram();
        return Done::kEnd;
    }
    return Done::kActed;
  };

  const std::span<const ScanBinding> scanCommands =
      onSecondPage ? std::span<const ScanBinding>(kSecondPageScanCommands) : kScanCommands;
  const std::span<const CharacterBinding> characterCommands =
      onSecondPage ? std::span<const CharacterBinding>(kSecondPageCharacterCommands) : kCharacterCommands;
  for (const ScanBinding& binding : scanCommands) {
    if (binding.ScanCode != key.ScanCode) continue;
    const Done done = carry(binding.Action);
    if (done == Done::kEnd) return Outcome::End(kExitStatus);
    if (binding.Then == Afterwards::kLoop) return Outcome::GoOn();
    if (binding.Then == Afterwards::kLoopUnlessAtTheEnd && done == Done::kActed) return Outcome::GoOn();
    break;
  }
  for (const CharacterBinding& binding : characterCommands) {
    if (binding.Character == key.Character) {
      return carry(binding.Action) == Done::kEnd ? Outcome::End(kExitStatus) : Outcome::GoOn();
    }
  }
  return Outcome::GoOn();
}

}  // namespace kalvor
