#pragma once

// A worker's window end for tests that drive the worker by hand: a sink that records every message
// and questions that decline every offer.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/link/WorkerMessages.h"

namespace vantrel::test {

class RecordingSink : public WorkerSink {
public:
    void PostToWindow(WindowMessage message) override {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(message));
    }
    std::vector<std::string> Texts() {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> texts;
        for (const auto& m : m_messages) {
            if (m.message == UM_RESULT_TEXT) texts.push_back(m.text);
        }
        return texts;
    }
    std::vector<WindowMessage> Messages() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<WindowMessage> m_messages;
};

class NoQuestions : public WorkerQuestions {
public:
    bool AskYesNo(const std::string&) override { return false; }
    std::optional<std::uint8_t> SelectDevice(const DeviceCatalogue&, std::uint16_t) override {
        return std::nullopt;
    }
};

}  // namespace vantrel::test
