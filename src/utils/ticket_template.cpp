#include "utils/ticket_template.h"

#include <QtEndian>

namespace {

constexpr int kVariableOffset = 16;

std::optional<TicketTemplate::Standard> standardOf(const Sha256Compressor::Midstate& message)
{
    if (message.tailBlocks != 1 || message.variableOffset != kVariableOffset)
        return std::nullopt;
    TicketTemplate::Standard layout;
    layout.midstate = message.state;
    for (int i = 0; i < 4; ++i)
        layout.words[size_t(i)] = qFromBigEndian<quint32>(message.tail.data() + 4 * i);
    layout.lengthWord = qFromBigEndian<quint32>(message.tail.data() + 60);
    layout.afterFour = layout.midstate;
    for (int t = 0; t < 4; ++t)
        Sha256Scalar::round(layout.afterFour, t, layout.words[size_t(t)]);
    return layout;
}

} // namespace

TicketTemplate::TicketTemplate(const QString& content, const QString& leader, qint64 height,
                               const QString& owner, qint64 rewardType)
    : _reference(content, leader, height, owner, rewardType, Sha256Compressor::Backend::OpenSsl),
      _standard(standardOf(_reference.message()))
{
}
