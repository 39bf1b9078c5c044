// What the tool writes to one of its standard descriptors, caught in a file
// for as long as the capture lives (POSIX). The tool's writers queue what
// they are given, so a text shows a moment later: waitFor polls.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

class DescriptorCapture {
public:
    explicit DescriptorCapture(int descriptor)
        : descriptor_(descriptor), file_(std::tmpfile()), saved_(dup(descriptor)) {
        dup2(fileno(file_), descriptor_);
    }
    ~DescriptorCapture() {
        dup2(saved_, descriptor_);
        close(saved_);
        std::fclose(file_);
    }
    DescriptorCapture(const DescriptorCapture &) = delete;
    DescriptorCapture &operator=(const DescriptorCapture &) = delete;

    // What has come, once it holds the text or two seconds have passed.
    std::string waitFor(const std::string &text) const {
        std::string all;
        for (int i = 0; i < 200 && all.find(text) == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            all.clear();
            char buffer[4096];
            for (;;) {
                const ssize_t got = pread(fileno(file_), buffer, sizeof buffer, static_cast<off_t>(all.size()));
                if (got <= 0) break;
                all.append(buffer, static_cast<size_t>(got));
            }
        }
        return all;
    }

private:
    int descriptor_;
    std::FILE *file_;
    int saved_;
};
