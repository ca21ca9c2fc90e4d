/*
 * Checks how download events name, admit and record files. DownloadsFixture drives requests and
 * ends (request, finish, finish_saved) or a fake engine's started, destination, finished and
 * failed events. It exposes the receipts written to the downloads database, the script calls made
 * on the page, the notices shown and the diagnostic log. Destinations avoid existing and pending
 * names by adding a number, and receipts and page calls come only after every download of a URL
 * has ended with files matching its successes. Data: files and files from another site's frame are
 * admitted only on a person's action, never while locked.
 */
#include "downloads/download_events.h"

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "downloads/data_file.h"
#include "downloads/downloads_fixture.h"
#include "platform/downloads.h"
#include "log/diagnostic_log.h"
#include "support/file_text.h"

using namespace orlenta;
using namespace orlenta::test;
namespace fs = std::filesystem;

namespace {

// Blob addresses under the web client's origin; the page calls for such downloads carry them back
// as source.
const std::string kBlob1 = "blob:https://web.whatsapp.com/1f0c";
const std::string kBlob2 = "blob:https://web.whatsapp.com/77aa";
// Start of every success call on the page: the script checks the origin first, and the optional
// call does nothing if the page has no such function.
const std::string kDownloaded = "if(location.origin==='https://web.whatsapp.com') window.__orlentaDownloaded?.(";

using Notice = std::pair<std::string, std::string>;

TEST(DownloadEvents, TwoRunningDownloadsOfOneNameGetTheirOwnFilesAndReceipts) {
  DownloadsFixture f;
  std::ofstream(f.folder / "photo.jpg") << "old";
  reset_log();

  const fs::path first = f.request(kBlob1, "photo.jpg");
  const fs::path second = f.request(kBlob2, "photo.jpg");
  // photo.jpg already exists, so the first download takes (1) and the second (2). A name held by a
  // running download counts as taken even before its file exists.
  EXPECT_EQ(first, f.folder / "photo (1).jpg");
  EXPECT_EQ(second, f.folder / "photo (2).jpg");
  f.finish_saved(kBlob2, second, "two");
  // They finish in reverse order, and receipts are numbered by finish order, so id 1 goes to photo
  // (2).jpg.
  f.finish_saved(kBlob1, first, "one");

  EXPECT_EQ(f.receipts(), (std::vector<std::string>{"1 wa-default " + second.string(),
                                                     "2 wa-default " + first.string()}));
  EXPECT_EQ(f.page_calls(), (std::vector<std::string>{
                                kDownloaded + R"({"id":1,"name":"photo (2).jpg","source":")" + kBlob2 + "\"})",
                                kDownloaded + R"({"id":2,"name":"photo (1).jpg","source":")" + kBlob1 + "\"})"}));
  EXPECT_EQ(f.fake.notifier.shown,
            (std::vector<Notice>{{"Download complete", "photo (2).jpg — saved to your Downloads folder."},
                                 {"Download complete", "photo (1).jpg — saved to your Downloads folder."}}));
  const std::string log = file_text(*log_file_path());
  // The log records the scheme and whether the destination was absolute, not the path or the
  // address.
  EXPECT_NE(log.find("download: requested scheme=blob dest_abs=true"), std::string::npos);
  EXPECT_NE(log.find("download: finished success=true path_known=true"), std::string::npos);
}

TEST(DownloadEvents, OneUrlTwiceIsRecordedOnlyWhenBothHaveEnded) {
  DownloadsFixture f;
  const std::string url = "https://media.example.net/doc.pdf";
  const fs::path a = f.request(url, "doc.pdf");
  const fs::path b = f.request(url, "doc.pdf");
  EXPECT_EQ(b, f.folder / "doc (1).pdf");

  f.finish_saved(url, a, "a");
  // After the first of two downloads of one URL ends, nothing is recorded yet; receipts and page
  // calls appear only once the second has ended too.
  EXPECT_TRUE(f.receipts().empty());
  EXPECT_TRUE(f.page_calls().empty());
  f.finish_saved(url, b, "b");
  EXPECT_EQ(f.receipts(), (std::vector<std::string>{"1 wa-default " + a.string(), "2 wa-default " + b.string()}));
  // Not a blob of the web client: no source.
  EXPECT_EQ(f.page_calls().at(0), kDownloaded + R"({"id":1,"name":"doc.pdf"}))");
  // Notices come per download (two here), while the receipts waited for the pair.
  EXPECT_EQ(f.fake.notifier.shown.size(), 2u);
}

TEST(DownloadEvents, NothingIsRecordedWhenFilesAndSuccessesDoNotMatch) {
  struct Case {
    const char* what;
    bool delete_first, second_fails;
  };
  for (const Case& c : {Case{"one of two files deleted before the last end", true, false},
                        Case{"a failure leaves two files for one success", false, true}}) {
    DownloadsFixture f;
    const std::string url = "https://media.example.net/x.bin";
    const fs::path a = f.request(url, "x.bin");
    const fs::path b = f.request(url, "x.bin");
    f.finish_saved(url, a, "a");
    if (c.delete_first) fs::remove(a);
    // b gets a file written by hand. In the first case a has been removed; in the second, b's
    // download fails. Either way files and successes disagree, so nothing is recorded, though each
    // end still shows its notice.
    std::ofstream(b) << "partial";
    f.finish(url, c.second_fails ? std::nullopt : std::optional<fs::path>(b), !c.second_fails);
    EXPECT_TRUE(f.receipts().empty()) << c.what;
    EXPECT_TRUE(f.page_calls().empty()) << c.what;
    EXPECT_EQ(f.fake.notifier.shown.size(), 2u) << c.what;
  }
}

TEST(DownloadEvents, AnEndWithoutPathStillCompletesItsUrl) {
  DownloadsFixture f;
  const fs::path dest = f.request(kBlob1, "clip.mp4");
  std::ofstream(dest) << "clip";
  f.finish(kBlob1, std::nullopt, true);
  // Without a path, the notice uses the nameless text, and the URL's pending destination still
  // gets a receipt.
  EXPECT_EQ(f.fake.notifier.shown, (std::vector<Notice>{{"Download complete", "Saved to your Downloads folder."}}));
  EXPECT_EQ(f.receipts().size(), 1u);

  // An end for a URL nobody asked a destination for records nothing.
  f.finish("blob:https://web.whatsapp.com/unknown", std::nullopt, true);
  EXPECT_EQ(f.receipts().size(), 1u);
  EXPECT_EQ(f.fake.notifier.shown.size(), 2u);
}

TEST(DownloadEvents, FailuresTellTheUserAndBlobFailuresThePage) {
  DownloadsFixture f;
  f.request(kBlob1, "a.jpg");
  f.finish(kBlob1, std::nullopt, false);
  f.request("https://media.example.net/b.jpg", "b.jpg");
  f.finish("https://media.example.net/b.jpg", std::nullopt, false);

  // Only the failed blob of the web client gets a failure call on the page; the https failure only
  // notifies the user.
  EXPECT_EQ(f.page_calls(),
            (std::vector<std::string>{"if(location.origin==='https://web.whatsapp.com') "
                                      "window.__orlentaDownloadFailed?.(\"" + kBlob1 + "\")"}));
  const Notice failed{"Download failed", "The file could not be downloaded. Please try again."};
  EXPECT_EQ(f.fake.notifier.shown, (std::vector<Notice>{failed, failed}));
  EXPECT_TRUE(f.receipts().empty());
  // Failed downloads leave no pending name behind.
  EXPECT_EQ(f.request(kBlob2, "a.jpg"), f.folder / "a.jpg");
}

TEST(DownloadEvents, AReceiptThatCannotBeWrittenIsLoggedAndNotShown) {
  DownloadsFixture f;
  reset_log();
  const fs::path dest = f.request(kBlob1, "a.jpg");
  // Dropping the table makes the receipt write fail. Then no page call is made and a log line is
  // written, but the completion notice is still shown once.
  f.app.downloads->db.exec("DROP TABLE downloads");
  f.finish_saved(kBlob1, dest, "a");
  EXPECT_TRUE(f.page_calls().empty());
  EXPECT_NE(file_text(*log_file_path()).find("downloads: could not record a completed file"), std::string::npos);
  EXPECT_EQ(f.fake.notifier.shown.size(), 1u);
}

TEST(DownloadEvents, AnEngineDownloadThatFailsBeforeItsDestinationLeavesTheOthersOfItsUrl) {
  DownloadsFixture f;
  auto& engine = f.engine();
  engine.started(1, kBlob1, {});
  engine.started(2, kBlob1, {});
  const auto dest = engine.destination(2, "a.jpg");
  ASSERT_EQ(dest, f.folder / "a.jpg");
  // Ids 1 and 2 share a URL. Id 1 fails before asking for a destination, so id 2 alone completes
  // the URL with one receipt; the two notices are the failure and the completion.
  engine.failed(1, "network error");  // never asked where to go
  std::ofstream(*dest) << "a";
  engine.finished(2, *dest);
  EXPECT_EQ(f.receipts(), std::vector<std::string>{"1 wa-default " + dest->string()});
  EXPECT_EQ(f.fake.notifier.shown.size(), 2u);
}

// A data: file names no maker: only a person's click or key brings one, never while locked,
// never beyond its bound (the user is told of that one), and its name comes from its type and
// the link's download attribute, never from the address's text.
TEST(DownloadEvents, DataFilesArePeoplesOnlyBoundedAndNamedByTheirType) {
  // Over the bound once the data:text/plain, prefix is added, because the bound applies to the
  // whole address.
  const std::string too_large = "data:text/plain," + std::string(kMaxDataFileAddressBytes, 'a');
  const platform::DownloadStart click{.by_person = true};                          // a link with a download attribute
  const platform::DownloadStart document{.by_person = true, .saved_document = true};  // any other link
  const platform::DownloadStart script{};
  struct Case {
    const char* what;
    std::string url;
    const char* suggested;  // what the engine suggests: the download attribute, or its reading of the address
    platform::DownloadStart how;
    bool locked;
    const char* saved;  // nullptr: refused
  };
  const std::vector<Case> cases = {
      {"the address's text", "data:text/plain,hi", "plain,hi.txt", document, false, "download.txt"},
      {"the address's tail", "data:application/pdf,%25PDF-1.4/Tax-Refund-Form", "Tax-Refund-Form.pdf", document, false,
       "download.pdf"},
      {"the address's tail after markup", "data:text/html,<b>hi</b>/account-verification", "account-verification.html",
       document, false, "download.html"},
      {"a document the engine was told to save, whatever it suggests", "data:application/pdf;base64,JVBERi0=",
       "report.pdf", document, false, "download.pdf"},
      {"a name inside the type", "data:application/octet-stream;name=evil.desktop,abc",
       "octet-stream;name=evil.desktop,abc", click, false, "download.bin"},
      {"a desktop entry named by its path", "data:application/x-desktop,%5BDesktop%20Entry%5D%0AExec=sh/Invoice.pdf.desktop",
       "Invoice.pdf.desktop", click, false, "download.bin"},
      // An empty download attribute: the engine reads the address, as for any other link.
      {"the tail, with the type's extension", "data:application/pdf,%25PDF-1.4/Tax-Refund-Form", "Tax-Refund-Form.pdf",
       click, false, "download.pdf"},
      {"the tail, ending as its type", "data:text/plain,notes/report%2Etxt", "report.txt", click, false, "download.txt"},
      {"the tail, characters replaced", "data:application/pdf,x/Refund:Form*", "Refund_Form_.pdf", click, false,
       "download.pdf"},
      {"the tail before a query", "data:application/pdf,x/Refund?page=1", "Refund.pdf", click, false, "download.pdf"},
      {"the tail before a fragment", "data:application/pdf,x/Refund#page", "Refund.pdf", click, false, "download.pdf"},
      {"the part before a closing slash", "data:application/pdf,Refund/", "pdf,Refund.pdf", click, false,
       "download.pdf"},
      {"a tail in another script", "data:application/pdf,x/%C3%9Cberweisung", "Überweisung.pdf", click, false,
       "download.pdf"},
      {"a tail with a direction mark", "data:application/pdf,x/%E2%80%AEfdp.pdf", "_fdp.pdf", click, false,
       "download.pdf"},
      {"nothing but marks", "data:application/pdf,x/%3F%3F", "__.pdf", click, false, "download.pdf"},
      {"the download attribute", "data:application/pdf;base64,JVBERi0=", "report.pdf", click, false, "report.pdf"},
      {"an attribute in another script", "data:application/pdf;base64,JVBERi0=", "Überweisung.pdf", click, false,
       "Überweisung.pdf"},
      {"an attribute that ends the text", "data:text/plain,my notes", "notes.txt", click, false, "notes.txt"},
      {"an attribute of another type", "data:text/plain,hi", "run.desktop", click, false, "download.txt"},
      {"a script as a picture", "data:image/svg+xml,<svg/>", "x.svg", click, false, "download.bin"},
      {"no type written, its extension in capitals", "data:,hi", "notes.TXT", click, false, "notes.TXT"},
      {"no click", "data:text/plain,hi", "a.txt", script, false, nullptr},
      {"locked", "data:text/plain,hi", "a.txt", click, true, nullptr},
      {"too large", too_large, "a.txt", click, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadsFixture f;
    if (c.locked) f.lock();
    auto& engine = f.engine();
    engine.started(1, c.url, c.how);
    // Names ignore the address's text and come from the type, as download plus the type's
    // extension. A download attribute is kept only on a click and only when its extension fits the
    // type: notes.txt is kept, run.desktop for text/plain becomes download.txt, an svg becomes
    // download.bin, and with no type written notes.TXT is kept.
    const auto dest = engine.destination(1, c.suggested);
    if (c.saved) {
      EXPECT_EQ(dest, f.folder / c.saved);
      continue;
    }
    EXPECT_EQ(dest, std::nullopt);
    engine.failed(1, "cancelled");
    const std::vector<Notice> refused_large = {{"Download failed", "The file could not be downloaded. Please try again."}};
    // A refused download is then failed by the engine. Only the too-large refusal tells the user,
    // and the folder stays empty in every refused case.
    EXPECT_EQ(f.fake.notifier.shown, c.url.size() > kMaxDataFileAddressBytes ? refused_large : std::vector<Notice>{});
    EXPECT_TRUE(std::filesystem::is_empty(f.folder));
  }
}

// A file another site's frame asks for is saved only on the user's click in it, never while
// locked; the web client's page saves its own files as before. While locked no notice names one.
TEST(DownloadEvents, AnotherSitesFramesFilesNeedAClickAndNothingShowsWhileLocked) {
  const platform::DownloadStart script{};
  const platform::DownloadStart click{.by_person = true};
  using Frame = platform::DownloadStart::Frame;
  const platform::DownloadStart frame_script{.frame = Frame::Other};
  const platform::DownloadStart frame_click{.by_person = true, .frame = Frame::Other};
  // Frame::Other marks a frame of another site, and SentByPage a frame the web client's page sent
  // the file from.
  const platform::DownloadStart page_frame{.frame = Frame::SentByPage};
  struct Case {
    const char* what;
    std::string url;
    platform::DownloadStart how;
    bool locked;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"the page's blob: file", kBlob1, script, false, true},
      {"the page's own server's file", "https://web.whatsapp.com/file?id=1", script, false, true},
      {"the page's file while locked", kBlob1, script, true, true},
      {"the page's frame's file", "https://web.whatsapp.com/file?id=1", page_frame, false, true},
      {"the page's frame's file while locked", "https://web.whatsapp.com/file?id=1", page_frame, true, true},
      // Judged by the frame that asked for it, wherever its redirects took it.
      {"the page's frame's file, redirected to another site", "https://cdn.example/f", page_frame, false, true},
      {"another site's file, by script", "https://frames.example/standin/download?name=x", script, false, false},
      {"an address that does not parse", "https://web.whatsapp.com:port/file", script, false, false},
      {"an address over the length judged", "https://web.whatsapp.com/" + std::string(std::size_t{1} << 20, 'a'),
       script, false, false},
      {"another site's blob: file, by script", "blob:https://frames.example/5e1d", script, false, false},
      {"an opaque frame's blob: file, by script", "blob:null/5e1d", script, false, false},
      {"a file under the web client's name on another port", "https://web.whatsapp.com:8443/x", script, false, false},
      {"a frame that became the web client's file, by script", "https://web.whatsapp.com/file?id=1", frame_script, false,
       false},
      {"another site's file, clicked", "https://frames.example/standin/download?name=x", click, false, true},
      {"another site's blob: file, clicked", "blob:https://frames.example/5e1d", click, false, true},
      {"a frame that became a file, clicked", "https://frames.example/standin/download", frame_click, false, true},
      {"another site's file, clicked while locked", "blob:https://frames.example/5e1d", click, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadsFixture f;
    reset_log();
    if (c.locked) f.lock();
    auto& engine = f.engine();
    engine.started(1, c.url, c.how);
    // Every case suggests x.txt, so a saved file must land at that name. A refusal must log its
    // reason (locked, or no click) and show no notice.
    const auto dest = engine.destination(1, "x.txt");
    const std::string log = file_text(*log_file_path());
    if (!c.saved) {
      EXPECT_EQ(dest, std::nullopt);
      EXPECT_NE(log.find("download: a file a frame of another site asked for was refused: " +
                         std::string(c.locked ? "the app is locked" : "no click of the user brought it")),
                std::string::npos);
      engine.failed(1, "cancelled");
      EXPECT_TRUE(f.fake.notifier.shown.empty());
      continue;
    }
    ASSERT_EQ(dest, f.folder / "x.txt");
    std::ofstream(*dest) << "x";
    engine.finished(1, *dest);
    EXPECT_EQ(f.receipts().size(), 1u);
    // While locked, the page's own file is still saved and recorded, but no notice names it, and
    // the log says so.
    if (c.locked) {
      EXPECT_TRUE(f.fake.notifier.shown.empty());
      EXPECT_NE(file_text(*log_file_path()).find("download: no notice while locked"), std::string::npos);
    } else {
      EXPECT_EQ(f.fake.notifier.shown, (std::vector<Notice>{{"Download complete", "x.txt — saved to your Downloads folder."}}));
    }
  }
}

TEST(DownloadEvents, MakesAMissingDownloadsFolderOwnerOnly) {
  DownloadsFixture f;
  fs::remove_all(f.folder);
  EXPECT_EQ(f.request(kBlob1, "a.jpg"), f.folder / "a.jpg");
  // fs::perms::all masks out the special bits, so owner_all alone means the recreated folder has
  // mode 0700.
  EXPECT_EQ(fs::status(f.folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
