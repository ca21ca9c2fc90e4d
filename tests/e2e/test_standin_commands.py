"""The command bridge as the web client's page meets it: an account window's page reaches
exactly the account-window commands of the permission table, a frame of another origin
inside it reaches none, and transcribe_voice answers only the voice script's own call."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from support import waits  # noqa: E402

ACCOUNT_WINDOW_COMMANDS = [
    "archive_capture", "dlog", "notify", "reveal_download", "set_unread", "take_whatsapp_links",
    "transcribe_voice", "update_notice", "plugin:notification|is_permission_granted",
]
OTHER_COMMANDS = [
    "add_account", "archive_clear", "archive_list", "archive_status", "change_app_lock_password",
    "disable_app_lock", "get_lock_status", "get_settings", "list_accounts", "lock_app", "open_account",
    "open_archive", "open_settings", "remove_account", "rename_account", "reset_app_lock",
    "set_app_lock_options", "set_app_lock_password", "set_biometric_enabled", "set_settings",
    "unlock_biometric", "unlock_password", "update_action", "use_for_whatsapp_links",
    # Framework and plugin keys that no account window has, and a name nobody knows.
    "plugin:notification|notify", "plugin:notification|request_permission", "plugin:event|listen",
    "plugin:window|title", "plugin:window|close", "plugin:app|version", "plugin:updater|check",
    "plugin:global-shortcut|register", "no_such_command",
]


def refusal(cmd):
    return "Command %s not allowed by ACL" % cmd


class CommandsFromTheWebClient(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from standin.session import started
        cls.session = started()
        # The user clicks Transcribe; the page listens to whatever it can.
        button = cls.session.standin.run("transcribe_button")["value"]
        window = cls.session.wait(lambda: cls.session.windows(), 30, "the account window")[0]
        waits.run(["xdotool", "mousemove", "--window", window, str(button["x"]), str(button["y"]), "click", "1"],
                  what="xdotool to click Transcribe", env=cls.session.env, check=True)
        cls.transcribed = cls.session.standin.run("transcribe", timeout=40)
        cls.overheard = cls.session.standin.run("overheard")["value"]

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)

    def call(self, cmd, args, headers=None):
        result = self.session.standin.run("invoke", cmd=cmd, args=args, headers=headers)
        self.assertTrue(result["ok"], result)
        return result["value"]

    def test_page_reaches_exactly_the_account_window_commands(self):
        # Empty arguments: an allowed command fails its own checks at most, never the table's.
        calls = [{"cmd": cmd, "args": {}} for cmd in ACCOUNT_WINDOW_COMMANDS + OTHER_COMMANDS]
        results = self.session.standin.run("invoke_each", calls=calls, timeout=60)["value"]
        for cmd in ACCOUNT_WINDOW_COMMANDS:
            with self.subTest(allowed=cmd):
                self.assertNotEqual(results[cmd], {"ok": False, "error": refusal(cmd)})
        for cmd in OTHER_COMMANDS:
            with self.subTest(refused=cmd):
                self.assertEqual(results[cmd], {"ok": False, "error": refusal(cmd)})
        # Nothing that a refused command would have done happened.
        s = self.session
        self.assertFalse(os.path.exists(os.path.join(s.data_dir, "app-lock.json")))
        self.assertFalse(os.path.exists(os.path.join(s.data_dir, "settings.json")))
        self.assertTrue(s.alive())

    def test_allowed_commands_do_their_work(self):
        s = self.session
        self.assertEqual(self.call("dlog", {"msg": "stand-in says hello"}), {"ok": True, "value": None})
        s.wait(lambda: "stand-in says hello" in s.log(), 10, "the page's log line")

    def test_frame_of_another_origin_is_refused(self):
        # The fixture's sandboxed frame (an opaque origin) posts archive_capture to the
        # command scheme itself; the top frame's page API is out of its reach.
        frame = self.session.standin.wait_report("frame", timeout=30)
        self.assertEqual(frame["origin"], "null")
        self.assertFalse(frame["api"])
        self.assertEqual(frame["answer"], refusal("archive_capture"))
        self.assertNotIn("from a frame", self.session.log())

    def test_transcription_answers_only_the_voice_script(self):
        audio = {"audio": "UklGRiQAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACABAAZGF0YQAAAAA="}
        cases = [None, {"x-orlenta-voice": ""}, {"x-orlenta-voice": "0" * 64}, {"X-Orlenta-Grant": "1"}]
        for headers in cases:
            with self.subTest(headers=headers):
                self.assertEqual(self.call("transcribe_voice", audio, headers), {"ok": False, "error": "forbidden"})
        # The voice script's own call carries the grant and gets past the check: without a
        # key file it answers key_missing, which the script shows in its words.
        self.assertEqual(self.transcribed,
                         {"ok": True, "value": "Add your transcription key file to transcribe voice messages."})

    # The page listens to the relay's old request event: our scripts' calls, the voice
    # script's grant among them, must not reach it.
    def test_page_cannot_overhear_the_grant(self):
        grants = [h["headers"].get("x-orlenta-voice") for h in self.overheard if h["cmd"] == "transcribe_voice"]
        self.assertEqual([g for g in grants if g], [])


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
