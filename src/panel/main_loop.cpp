#include "panel/main_loop.hpp"

#include <array>
#include <new>
#include <string>

#include "core/single_math.hpp"
#include "panel/accuracy_line.hpp"
#include "panel/edit_rules.hpp"
#include "panel/panel_colours.hpp"
#include "panel/results_panel.hpp"
#include "panel/save_command.hpp"
#include "panel/screen_layout.hpp"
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
  kExit,
};

struct ScanBinding {
  std::uint8_t ScanCode;
  Command Action;
};

struct CharacterBinding {
  std::uint8_t Character;
  Command Action;
};

// Stage 1: by the key's position.
constexpr std::array kScanCommands = {
    ScanBinding{scan::kLeft, Command::kEditLeft},
    ScanBinding{scan::kRight, Command::kEditRight},
    ScanBinding{scan::kPageDown, Command::kEditPageDown},
    ScanBinding{scan::kPageUp, Command::kEditPageUp},
    ScanBinding{scan::kDown, Command::kSelectDown},
    ScanBinding{scan::kUp, Command::kSelectUp},
    ScanBinding{scan::kQ, Command::kRecompute},
    ScanBinding{scan::kD, Command::kRecompute},
    ScanBinding{scan::kH, Command::kNotes},
    ScanBinding{scan::kM, Command::kSave},
    ScanBinding{scan::kF, Command::kToggleFixedSpacing},
    ScanBinding{scan::kN, Command::kToggleAccuracyLine},
};

// Stage 2: by the character the key produced.
constexpr std::array kCharacterCommands = {
    CharacterBinding{'+', Command::kEditPlus},
    CharacterBinding{'-', Command::kEditMinus},
    CharacterBinding{27, Command::kExit},
    CharacterBinding{13, Command::kRecomputeOnDiameter},
};

constexpr std::string_view kNotesCommandLine = "lis note.txt";
constexpr std::uint32_t kSelfCheckLocation = 0x0001'0004;

}  // namespace

Program::Program(Platform& platform)
    : platform_(platform), console_(platform), panel_(console_, platform.Files()) {}

int Program::Run() {
  try {
    Start();
    for (;;) Step();
  } catch (const ProgramEnd& end) {
    panel_.Params.Close();
    return end.ExitStatus;
  }
}

template <typename Action>
void Program::Guarded(Action action) {
  try {
    action();
  } catch (const RunTimeError&) {
    Recover();
  } catch (const std::bad_alloc&) {
    Recover();
  }
}

void Program::Start() {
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
    console_.ReportUnrecoveredFailure(failure);
  }
  // From here on every run-time failure ends in the recovery below.
  bool loaded = true;
  try {
    panel_.Params.LoadParams(panel_.Design.Saved);
  } catch (const RunTimeError&) {
    loaded = false;
  } catch (const std::bad_alloc&) {
    loaded = false;
  }
  if (loaded) {
    Guarded([this] { EnterPanel(); });
  } else {
    Recover();
  }
}

void Program::Step() {
  Guarded([this] { Handle(console_.ReadKey()); });
}

void Program::HandleKey(KeyEvent key) {
  Guarded([this, key] { Handle(key); });
}

void Program::Handle(KeyEvent key) {
  DispatchKey(key);
  DrawValueFields(console_, panel_.Design);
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

void Program::EnterPanel() {
  DesignState& design = panel_.Design;
  design.SetPersistent(design.Saved);
  design.InductanceEntry() = 1.0f;
  design.PitchRatio = Store(Divide(design.Saved[Item::CoilLength], design.Saved[Item::Turns]));
  RedrawPanel(panel_);
  DrawValueFields(console_, panel_.Design);
}

void Program::DispatchKey(KeyEvent key) {
  DesignState& design = panel_.Design;
  const auto edit = [&](EditKey editKey) {
    ApplyEditKey(editKey, design);
    UpdateResults(panel_);
  };

  // Each command says whether the dispatch goes on to stage 2.
  const auto run = [&](Command command) -> bool {
    switch (command) {
      case Command::kEditLeft: edit(EditKey::Left); return true;
      case Command::kEditRight: edit(EditKey::Right); return true;
      case Command::kEditPageDown: edit(EditKey::PageDown); return true;
      case Command::kEditPageUp: edit(EditKey::PageUp); return true;
      case Command::kEditPlus: edit(EditKey::Plus); return true;
      case Command::kEditMinus: edit(EditKey::Minus); return true;
      case Command::kSelectDown:
        if (design.Selection < 6) {
          design.Selection += 1;
          UpdateResults(panel_);
          return false;
        }
        return true;
      case Command::kSelectUp:
        if (design.Selection > 1) {
          design.Selection -= 1;
          UpdateResults(panel_);
          return false;
        }
        return true;
      case Command::kRecompute: UpdateResults(panel_); return true;
      case Command::kRecomputeOnDiameter:
        if (design.Selection == 3) UpdateResults(panel_);
        return true;
      case Command::kNotes:
        UseColours(console_, colours::kNormal);
        console_.ClearScreen();
        console_.RunCommand(kNotesCommandLine);
        RedrawPanel(panel_);
        return false;
      case Command::kSave:
        UseColours(console_, colours::kNormal);
        SaveParams(panel_);
        RedrawPanel(panel_);
        return false;
      case Command::kToggleFixedSpacing:
        if (!design.FixedSpacing) design.PitchRatio = Store(Divide(design.CoilLength(), design.Turns()));
        design.FixedSpacing = !design.FixedSpacing;
        UpdateResults(panel_);
        return false;
      case Command::kToggleAccuracyLine:
        panel_.AccuracyLineShown = !panel_.AccuracyLineShown;
        if (!panel_.AccuracyLineShown) BlankAccuracyLine(console_);
        UpdateResults(panel_);
        return false;
      case Command::kExit:
        UseColours(console_, colours::kNormal);
        console_.ClearScreen();
        panel_.Params.Close();
        console_.EndProgram();
    }
    return true;
  };

  for (const ScanBinding& binding : kScanCommands) {
    if (binding.ScanCode == key.ScanCode) {
      if (!run(binding.Action)) return;
      break;
    }
  }
  for (const CharacterBinding& binding : kCharacterCommands) {
    if (binding.Character == key.Character) {
      run(binding.Action);
      return;
    }
  }
}

}  // namespace kalvor
