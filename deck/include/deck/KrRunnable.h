// The thread wrapper the remote logger runs its reader on: start a thread on the object's run,
// and join it with a timeout. The owner joins before it destroys what run uses.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class IRunnable {
public:
    virtual ~IRunnable();
    // Starts the thread (at most once); with wait, returns when it has ended.
    virtual bool start(bool wait) = 0;
    // True when no thread was started or it ended within the timeout (negative: no limit).
    virtual bool join(int timeoutMs) = 0;
};

class KrRunnable : public virtual IRunnable {
public:
    KrRunnable() = default;
    // Waits for a thread still running: run must not outlive the object.
    ~KrRunnable() override;
    KrRunnable(const KrRunnable&) = delete;
    KrRunnable& operator=(const KrRunnable&) = delete;

    bool start(bool wait) override;
    bool join(int timeoutMs) override;

protected:
    // The thread's body.
    virtual void run() = 0;

private:
    void entry();

    std::mutex mutex_;
    std::condition_variable ended_;
    std::thread thread_;
    bool started_ = false;
    bool finished_ = false;
};
