#pragma once

#include "support/await_task.h"
#include "utils/miner_error.h"

#include <qcoro/qcorotask.h>

#include <string>

// The message an operation fails with, or "<no failure>"; as text gtest prints.
template<typename T>
std::string failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const MinerError& e) {
        return e.message().toStdString();
    }
    return "<no failure>";
}
