/*
 * Takes the running flag, clears the cancel flag, runs the install and turns either kind of result
 * into JSON while the flag is still held.
 */
#include "export/installer/guarded_install.h"

namespace brin::installer {

namespace {

class RunningFlag {
public:
    explicit RunningFlag(std::atomic<bool>& flag) : m_flag(flag)
    {
        bool expected = false;
        m_owned = m_flag.compare_exchange_strong(expected, true);
    }
    ~RunningFlag()
    {
        // Only the guard that turned the flag from false to true resets it, so a refused second
        // call leaves the first install's flag set.
        if (m_owned)
            m_flag = false;
    }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

    bool owned() const { return m_owned; }

private:
    std::atomic<bool>& m_flag;
    bool m_owned = false;
};

} // namespace

support::Json run_guarded_install(const InstallerProfile& profile, std::atomic<bool>& running,
    std::atomic<bool>& cancel_requested, const std::optional<std::filesystem::path>& data_dir,
    const StageAndCheck& stage_and_check, const support::EmitEvent& emit)
{
    RunningFlag guard(running);
    if (!guard.owned())
        return InstallOutcome { "paused", profile.texts.busy }.to_json(profile);
    // Cleared only once the flag is owned; earlier, a refused call could wipe out a cancel request
    // meant for the running install.
    cancel_requested = false;
    // The flag lives in the managed state for the whole program, so the
    // HTTP client may watch it through a handle that owns nothing.
    support::CancelFlag cancel(std::shared_ptr<void>(), &cancel_requested);
    auto result = run_install(profile, data_dir, cancel, stage_and_check, emit);
    if (auto* stop = std::get_if<InstallStop>(&result))
        return outcome_of(*stop, profile).to_json(profile);
    return std::get<InstallOutcome>(result).to_json(profile);
}

} // namespace brin::installer
