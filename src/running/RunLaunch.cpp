/*
 * Chooses the machine from the program's origin and, for a boot image without the signature only,
 * fills in the question.
 */
#include "running/RunLaunch.h"

#include "running/BootImage.h"

RunPlan PlanRun(const QString& binary, std::optional<quint32> origin, QByteArrayView firstSector) {
    RunPlan plan;
    plan.engine = EngineForOrigin(origin);
    if (plan.engine == RunEngine::BootImage && !EndsWithBootSignature(firstSector))
        plan.question =
            QStringLiteral("%1的第一个扇区不以 55 AA 结尾，BIOS 不会引导它。仍然运行吗？")
                .arg(binary);
    return plan;
}
