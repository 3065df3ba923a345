// The one-instance lock's rules: one lock per settings file, whatever path names it, and a
// second holder refused with the first one's process id while the first holds it.
#include "single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// Checks how a settings path becomes a lock file and a socket, and how the lock behaves between
// two holders. PlacesFor is called first, and its result is what an InstanceLock is built on; two
// locks compete when their places are the same. The settings files are not created here, so the
// places have to follow from the path alone.
TEST(SingleInstance, OneSettingsFileOneLockWhateverPathNamesIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    const std::string folder = dir.path().toStdString();
    const auto direct = single_instance::PlacesFor(folder + "/morvent.cfg", dir.path());
    const auto roundabout = single_instance::PlacesFor(folder + "/sub/../morvent.cfg", dir.path());
    const auto other = single_instance::PlacesFor(folder + "/other.cfg", dir.path());
    EXPECT_EQ(direct.lockFile, roundabout.lockFile);
    EXPECT_EQ(direct.socket, roundabout.socket);
    EXPECT_NE(direct.lockFile, other.lockFile);
    EXPECT_NE(direct.socket, other.socket);
    EXPECT_TRUE(direct.lockFile.startsWith(dir.path() + QStringLiteral("/morvent-")));
}

TEST(SingleInstance, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string settings = dir.path().toStdString() + "/morvent.cfg";
    const auto places = single_instance::PlacesFor(settings, dir.path());
    {
        single_instance::InstanceLock first(places);
        ASSERT_TRUE(first.TryLock());
        // Both locks live in one process, so the lock has to refuse a second holder there as well;
        // a plain fcntl record lock would not.
        single_instance::InstanceLock second(places);
        EXPECT_FALSE(second.TryLock());
        // The refused lock learns the holder from the first one, which here is this same process.
        EXPECT_EQ(second.holder(), static_cast<qint64>(::getpid()));
        EXPECT_EQ(single_instance::AlreadyRunningMessage(settings, second.holder()),
                  QStringLiteral("Morvent is already running with %1 (process %2)")
                      .arg(QString::fromStdString(settings))
                      .arg(::getpid()));
    }
    // The end of the block destroyed both locks, and that alone has to free the place: nothing
    // unlocks it explicitly.
    single_instance::InstanceLock again(places);
    EXPECT_TRUE(again.TryLock());
}

}  // namespace
