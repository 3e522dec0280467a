#pragma once

#include <coroutine>
#include <exception>
#include <memory>

// A coroutine that starts at once and runs up to its first pause; the scheduler resumes it.
// It lets a sequence with the device's mandated pauses read top to bottom without ever
// blocking the event loop. A StepTask may be awaited (the caller goes on when it ends) or
// dropped (it runs to its end on its own). Destroying a suspended StepTask's frame also
// destroys the frames waiting for it.
class StepTask {
    struct State {
        bool done = false;
        std::coroutine_handle<> continuation;
    };

public:
    struct promise_type {
        std::shared_ptr<State> state = std::make_shared<State>();

        ~promise_type()
        {
            if (!state->done && state->continuation)
                state->continuation.destroy();
        }
        StepTask get_return_object() { return StepTask(state); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept
        {
            struct Final {
                bool await_ready() noexcept { return false; }
                void await_suspend(std::coroutine_handle<promise_type> h) noexcept
                {
                    const std::shared_ptr<State> s = h.promise().state;
                    s->done = true;
                    h.destroy();
                    if (s->continuation)
                        s->continuation.resume();
                }
                void await_resume() noexcept {}
            };
            return Final{};
        }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { m_state->continuation = h; }
    void await_resume() const noexcept {}
    bool done() const { return m_state->done; }

private:
    explicit StepTask(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};
