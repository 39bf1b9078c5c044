#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/byte_input.h"
#include "platform/stop_signal.h"
#include "platform/stop_signal_win32.h"
#include "platform/win32_text.h"

namespace {

// Reads that may wait without end (a pipe whose writer keeps it open, the
// console) run on a thread of their own, so that the wait for them is one
// that the stop request ends. A read that the stop has overtaken goes on
// there, and its bytes are the next read's; once the tool ends, the process
// ends the thread. The state is shared with the thread, which may outlive
// the input, and closes an owned handle once it is done with it.
class BackgroundReads {
public:
    BackgroundReads(HANDLE handle, bool owned)
        : handle_(handle),
          owned_(owned),
          wanted_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          ready_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~BackgroundReads() {
        if (owned_) CloseHandle(handle_);
        CloseHandle(wanted_);
        CloseHandle(ready_);
    }
    BackgroundReads(const BackgroundReads &) = delete;
    BackgroundReads &operator=(const BackgroundReads &) = delete;

    static void start(const std::shared_ptr<BackgroundReads> &reads) {
        std::thread([reads] { reads->run(); }).detach();
    }
    // The thread ends at its next turn; a read it is in goes on until it
    // returns.
    void quit() {
        quitting_ = true;
        SetEvent(wanted_);
    }

    ReadStatus read(uint8_t *buffer, size_t size, size_t &count, std::string &error) {
        if (finished_) return ReadStatus::End;  // the thread has ended
        if (taken_ == got_) {
            if (!asked_) {
                asked_ = true;
                SetEvent(wanted_);
            }
            HANDLE watched[2] = {ready_, stop_signal::event()};
            DWORD woken = WaitForMultipleObjects(2, watched, FALSE, INFINITE);
            if (woken == WAIT_OBJECT_0 + 1) return ReadStatus::Stopped;
            if (woken != WAIT_OBJECT_0) {
                error = systemMessage(GetLastError());
                return ReadStatus::Failed;
            }
            asked_ = false;
            taken_ = 0;
            finished_ = !succeeded_ || got_ == 0;
            if (!succeeded_) {
                got_ = 0;
                if (code_ == ERROR_BROKEN_PIPE || code_ == ERROR_HANDLE_EOF) return ReadStatus::End;
                if (code_ == ERROR_OPERATION_ABORTED && stop_signal::requested()) return ReadStatus::Stopped;
                error = systemMessage(code_);
                return ReadStatus::Failed;
            }
            if (got_ == 0) return stop_signal::requested() ? ReadStatus::Stopped : ReadStatus::End;
        }
        count = std::min<size_t>(size, got_ - taken_);
        std::copy(chunk_ + taken_, chunk_ + taken_ + count, buffer);
        taken_ += static_cast<DWORD>(count);
        return ReadStatus::Data;
    }

private:
    // One read per request, its result handed over by ready_ (which orders
    // the thread's writes before the reader's reads).
    void run() {
        while (WaitForSingleObject(wanted_, INFINITE) == WAIT_OBJECT_0 && !quitting_) {
            succeeded_ = ReadFile(handle_, chunk_, sizeof chunk_, &got_, nullptr) != FALSE;
            code_ = succeeded_ ? ERROR_SUCCESS : GetLastError();
            const bool last = !succeeded_ || got_ == 0;
            SetEvent(ready_);
            if (last) return;
        }
    }

    HANDLE handle_;
    bool owned_;
    HANDLE wanted_, ready_;
    std::atomic<bool> quitting_{false};
    uint8_t chunk_[4096];
    DWORD got_ = 0, taken_ = 0;
    BOOL succeeded_ = TRUE;
    DWORD code_ = ERROR_SUCCESS;
    bool asked_ = false;     // a read is under way on the thread
    bool finished_ = false;  // the last read has been handed over
};

// Files and disks answer a read at once; anything else may wait.
bool mayWait(HANDLE handle) { return GetFileType(handle) != FILE_TYPE_DISK; }

}  // namespace

struct ByteInput::Source {
    HANDLE handle;
    bool owned;
    std::shared_ptr<BackgroundReads> reads = nullptr;  // once a read may wait
};

ByteInput::ByteInput(std::unique_ptr<Source> source) : source_(std::move(source)) {}

ByteInput::~ByteInput() {
    // A handle that a background read may still use is closed with it.
    if (source_->reads) source_->reads->quit();
    else if (source_->owned) CloseHandle(source_->handle);
}

std::unique_ptr<ByteInput> ByteInput::standardInput() {
    return std::unique_ptr<ByteInput>(
        new ByteInput(std::make_unique<Source>(Source{GetStdHandle(STD_INPUT_HANDLE), false})));
}

std::unique_ptr<ByteInput> ByteInput::openFile(const std::string &path, std::string &error) {
    HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = systemMessage(GetLastError());
        return nullptr;
    }
    return std::unique_ptr<ByteInput>(new ByteInput(std::make_unique<Source>(Source{handle, true})));
}

ReadStatus ByteInput::read(uint8_t *buffer, size_t size, size_t &count, std::string &error) {
    count = 0;
    HANDLE handle = source_->handle;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ReadStatus::End;
    if (stop_signal::requested()) return ReadStatus::Stopped;
    if (!source_->reads && mayWait(handle)) {
        source_->reads = std::make_shared<BackgroundReads>(handle, source_->owned);
        BackgroundReads::start(source_->reads);
    }
    if (source_->reads) return source_->reads->read(buffer, size, count, error);
    DWORD got = 0;
    if (!ReadFile(handle, buffer, static_cast<DWORD>(std::min<size_t>(size, MAXDWORD)), &got, nullptr)) {
        DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF) return ReadStatus::End;
        error = systemMessage(code);
        return ReadStatus::Failed;
    }
    if (got == 0) return ReadStatus::End;
    count = got;
    return ReadStatus::Data;
}
