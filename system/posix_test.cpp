/*
 * Checks the POSIX writes on real descriptors: small non-blocking pipes that cannot take a long
 * text at once, and a memory file for the take-back. One pipe is drained by a thread while the
 * writer waits; the other is not read, so the time limit must end the write. Numbered text makes a
 * lost or repeated part show in the comparison.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "system/io.h"

namespace {

// Bytes that tell where in the text each stands.
std::string Numbered(size_t length) {
  std::string text;
  for (size_t i = 0; text.size() < length; ++i) text += std::to_string(i) + ' ';
  text.resize(length);
  return text;
}

TEST(PosixIoTest, AFullNonBlockingPipeTakesTheRestInPartsAsItIsRead) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETPIPE_SZ, 4096);
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  const std::string text = Numbered(200000);
  std::string read_back;
  std::thread reader([&] {
    char chunk[1000];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) {
      read_back.append(chunk, static_cast<size_t>(n));
      usleep(100);
    }
  });
  EXPECT_EQ(WriteOut(ends[1], text.data(), text.size(), -1), text.size());
  // Closed before the join: the reader leaves its loop at end of file, which comes once no write
  // end is open.
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_EQ(read_back, text);
}

TEST(PosixIoTest, AFullPipeNobodyReadsIsGivenUpAfterItsTime) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETPIPE_SZ, 4096);
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  const std::string text = Numbered(100000);
  const size_t taken = WriteOut(ends[1], text.data(), text.size(), 50);
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, text.size());
  // The pipe is still full, so with 0 ms the first refused write ends the call.
  EXPECT_FALSE(WriteAll(ends[1], text.data(), text.size(), 0));
  close(ends[0]);
  close(ends[1]);
}

TEST(PosixIoTest, WhatIsTakenBackIsOffTheFileAndTheNextWriteGoesThere) {
  // A file in memory: nothing is left on any disk.
  const int fd = memfd_create("taken-back", 0);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteAll(fd, "16.47\n13.7", 10, -1));
  ASSERT_TRUE(TakeBackWritten(fd, 4));
  ASSERT_TRUE(WriteAll(fd, "5\n", 2, -1));
  char back[16] = {};
  // 10 bytes less 4 leave 6, and the 2 written there make 8.
  ASSERT_EQ(pread(fd, back, sizeof back, 0), 8);
  EXPECT_STREQ(back, "16.47\n5\n");
  EXPECT_FALSE(TakeBackWritten(fd, 9));  // more than the file holds
  close(fd);
}

}  // namespace
