#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <string>
#include <vector>

#include "QvClipboard.h"
#include "TScriptedAnswers.h"

namespace {

std::vector<uint32_t> formats(QVCLIPHANDLE h) {
  uint32_t n = 0;
  EXPECT_EQ(ulClipBoard_GetNumberFormat(h, &n), 0u);
  std::vector<uint32_t> v(n);
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(ulClipBoard_GetFormat(h, i, &v[i], 0), 0u);
  return v;
}

TEST(Clipboard, LocalFilesAreADroppedFileList) {
  vcl::vEnsureTestApplication();
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile("/tmp/a/Messung.txt"), QUrl("https://example.org/x"),
                 QUrl::fromLocalFile("/tmp/b")});
  QGuiApplication::clipboard()->setMimeData(data);
  QVCLIPHANDLE h = 0;
  ASSERT_EQ(ulClipBoard_CreateHandle(0, &h), 0u);
  auto f = formats(h);
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f[0], CF_HDROP);
  uint32_t count = 0, length = 0;
  ASSERT_EQ(ulClipBoard_GetDataHDrop(h, &count, &length, nullptr), 0u);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(length, std::u16string(u"/tmp/a/Messung.txt").size() + 1);
  std::vector<std::u16string> store(count, std::u16string(length, u'\0'));
  std::vector<char16_t*> bufs;
  for (auto& s : store) bufs.push_back(s.data());
  uint32_t fetch = length - 1;
  ASSERT_EQ(ulClipBoard_GetDataHDrop(h, &count, &fetch, bufs.data()), 0u);
  EXPECT_EQ(std::u16string(bufs[0]), u"/tmp/a/Messung.txt");
  EXPECT_EQ(std::u16string(bufs[1]), u"/tmp/b");
  EXPECT_EQ(ulClipBoard_DeleteHandle(&h), 0u);
  EXPECT_EQ(h, 0u);
}

TEST(Clipboard, TextOffersNoFileList) {
  vcl::vEnsureTestApplication();
  QGuiApplication::clipboard()->setText("hello");
  QVCLIPHANDLE h = 0;
  ASSERT_EQ(ulClipBoard_CreateHandle(0, &h), 0u);
  for (uint32_t f : formats(h)) EXPECT_NE(f, CF_HDROP);
  uint32_t count = 7, length = 7;
  ASSERT_EQ(ulClipBoard_GetDataHDrop(h, &count, &length, nullptr), 0u);
  EXPECT_EQ(count, 0u);
  ulClipBoard_DeleteHandle(&h);
  EXPECT_NE(ulClipBoard_DeleteHandle(&h), 0u);
}

}  // namespace
