#pragma once

#include "support/signal_wait.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace detail {
template<typename T>
struct TaskOutcome {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

template<typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else {
            // Named, not assigned from the await: GCC 12 destroys an aggregate result
            // that lives only inside the co_await expression twice.
            T value = co_await std::move(task);
            outcome->value.emplace(std::move(value));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

// Runs the event loop until the task ends and hands back its value or rethrows its
// failure (QCoro::waitFor of this QCoro version never returns from a failed task).
// A task still running after the timeout is an error of its own.
template<typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    detail::collect(std::move(task), outcome);
    if (!waitUntil([&] { return outcome->done; }, timeoutMs))
        throw std::runtime_error("the operation did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}
