// Soft keys pressed on the running main window: the operator's answer goes to the
// simulated DSP as a command and its echo comes back into the key's caption.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <filesystem>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/ModeFactory.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"

namespace fs = std::filesystem;

namespace {

// What the operator does in the dialogs a key opens: list items by number, keypad
// digits as text.
struct Answer {
    // -1 means no list item; that answer only types the digits. A list answer clicks the button at
    // kSelectionFirstKeyId plus the item.
    int item = -1;
    std::string digits;
};

class SoftKeysEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        previous = fs::current_path();
        // Switches into the temporary directory and creates "results" and "cfg" inside it, so
        // nothing the window writes lands in the real working directory. TearDown restores the
        // previous directory.
        fs::current_path(dir.Path());
        fs::create_directories("results");
        fs::create_directories("cfg");
        // Every variant gets a ProbeMode built from the window, the packet, the variant and the
        // log; the second byte is ignored.
        SetModeFactory([](uint8_t variant, uint8_t, MainWindowKeys* w, DspCommandPacket* p, std::FILE* log) {
            return new ProbeMode(w, p, variant, log);
        });
        g_restartCode = RestartCode::kEnd;
        dsp = StartSimulator({});
    }
    void TearDown() override
    {
        // Clearing the factory keeps ProbeMode out of later tests.
        SetModeFactory({});
        fs::current_path(previous);
    }

    int Run(CVKAHXTDlg& window, const std::function<void(CVKAHXTDlg&)>& whileOpen)
    {
        window.Connection().port = dsp->Port();
        window.Connection().localPort = 0;
        // The responder intercepts every modal dialog. The main window is shown and driven by
        // whileOpen, and any other dialog is answered from the queue.
        ScopedModalResponder responder([&](CDialog& d) {
            if (&d != &window)
                return AnswerDialog(d);
            d.Widget()->show();
            whileOpen(window);
            // If whileOpen returns, even early through a failed ASSERT, without the window
            // closing, cancelling it and pumping until it has a result lets DoModal return.
            if (d.ModalResult() < 0)
                window.OnCancel();
            Pump([&] { return d.ModalResult() >= 0; });
            return d.ModalResult();
        });
        return window.DoModal();
    }

    // Answers are used front first, one per dialog. With the queue empty the dialog is taken to be
    // a message and gets IDOK. For a keypad each digit clicks its key, so "600" clicks digit keys
    // 6, 0 and 0 and then OK.
    int AnswerDialog(CDialog& d)
    {
        if (answers.empty())
            return IDOK; // a message
        const Answer a = answers.front();
        answers.erase(answers.begin());
        if (dynamic_cast<Multi_SelectionDlg*>(&d))
            d.ClickDlgItem(kSelectionFirstKeyId + a.item);
        else if (dynamic_cast<NumKeyPad_Dlg*>(&d)) {
            for (char c : a.digits)
                d.ClickDlgItem(kNumKeyPadFirstDigitId + (c - '0'));
            d.ClickDlgItem(IDOK);
        }
        // A dialog that the clicks did not close, or one of another type, reports IDCANCEL.
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    }

    TempDir dir;
    fs::path previous;
    std::unique_ptr<sim::DspSimulator> dsp;
    std::vector<Answer> answers;
};

TEST_F(SoftKeysEndToEnd, KeyAnswersComeBackAsCaptions)
{
    struct Case {
        const char* what;
        int key;
        std::vector<Answer> answers;
        int captionKey;
        std::string caption;
    };
    // All cases share one window, so each starts where the last left off. The 30 dB set in the
    // second case is why the pre-amp key then brings the attenuator down to 10 dB.
    const std::vector<Case> cases = {
        {"averaging clamped", 111, {{-1, "600"}}, 111, "Averaging: 511"},
        {"30 dB attenuation", 110, {{8, ""}}, 110, "Attn: 30 dB\nGainOffset: 0"},
        {"automatic gain control", 109, {{1, ""}}, 109, "PreAmp: OFF\nAutoCtrl: ON"},
        // From 30 dB the pre-amp key takes 20 dB off the attenuator (after a message).
        {"pre-amp toggle below 40", 109, {{0, ""}}, 110, "Attn: 10 dB\nGainOffset: 0"},
        {"pre-amp on", 109, {{0, ""}}, 109, "PreAmp: ON\nAutoCtrl: ON"},
        {"linear display scale", 108, {{1, ""}}, 108, "Unit/div: 10\nLinear Scale"},
    };
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); })) << w.StatusText();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Before each key the test waits until the packet's code reads 0, so one case's
            // command is not mixed into the next.
            ASSERT_TRUE(Pump([&] { return w.Packet().Code() == 0; }));
            answers = c.answers;
            EXPECT_TRUE(w.ClickDlgItem(c.key));
            // An empty queue shows that the key opened a dialog for every planned answer.
            EXPECT_TRUE(answers.empty());
            // The caption is read from captionKey, which can differ from the pressed key: key 109
            // changes the caption of key 110.
            EXPECT_TRUE(Pump([&] { return w.GetDlgItem(c.captionKey)->GetWindowText() == c.caption; }))
                << w.GetDlgItem(c.captionKey)->GetWindowText();
        }
    });
}
} // namespace
