#!/usr/bin/python3
"""The lab's levels (docs/lab.html) in Debian's Chromium, headless: a level
opened by its link is made in the page, won by its shortest schedule in the
level's frame, its lesson opened in the lab's copy of docs/GUARD.md, kept as done in the browser's storage and in the list, and
leads to the next; a fixing level starts with its broken guard in the
workshop and is done only once every check holds; axe-core finds nothing
serious with a level open. Given a folder, it leaves there the README's
pictures of a won level's panel at 1400 and 360 px (lab-level.png,
lab-level-narrow.png).

  lab_levels_test.py LAB_HTML AXE_JS [PICTURES]
"""
import json
import sys
import unittest
from pathlib import Path

from selenium.webdriver.common.by import By

sys.path.insert(0, str(Path(__file__).resolve().parent))
from lab_driver import LabCase, real_guard  # noqa: E402

LabCase.LAB = Path(sys.argv[1]).resolve()
LabCase.AXE = Path(sys.argv[2]).read_text(encoding="utf-8")
SOURCE = Path(__file__).resolve().parents[2]
PICTURES = Path(sys.argv[3]) if len(sys.argv) > 3 else None


class LabLevelsTest(LabCase):
    def levels(self):
        return json.loads(self.text("levels"))

    def test_a_level_from_its_link_is_won_kept_and_leads_on(self):
        self.open("#level=without-recheck")
        self.browser.execute_script("localStorage.clear()")
        self.wait("document.body.dataset.levelready === 'without-recheck'", 60)
        levels = self.levels()
        self.assertGreaterEqual(len(levels), 12)
        self.assertEqual(len(self.browser.find_elements(By.CSS_SELECTOR, "#levellist li")),
                         len(levels))
        level = next(L for L in levels if L["name"] == "without-recheck")
        self.no_serious_violations("a level open")
        self.browser.switch_to.frame(self.browser.find_element(By.ID, "levelexplorer"))
        self.assertEqual(self.browser.execute_script("return Explorer.data.goal.par"),
                         level["par"])
        self.browser.execute_script("""
            const s = Explorer.follow(Explorer.data.goal.choices).slice(0, arguments[0]);
            Explorer.take(s); Explorer.goTo(s.length);""", level["par"])
        self.assertEqual(self.wait("document.body.dataset.won"), str(level["par"]))
        self.browser.find_element(By.CSS_SELECTOR, "#wonlesson a").click()
        self.browser.switch_to.default_content()
        # Its lesson opens in the lab's own copy of GUARD.md, which holds every level's.
        self.wait("document.getElementById('guardmd').open")
        self.assertEqual(self.browser.execute_script(
            "return document.activeElement.textContent"),
            "Without the writer's re-check of readerCount")
        for L in levels:
            self.assertTrue(self.browser.execute_script(
                "return document.getElementById('guard-' + arguments[0])", L["lesson"]), L)
        self.assertNotIn("**", self.text("guardmd"))
        if PICTURES:
            self.pictures()
        kept = self.wait("localStorage.getItem('listpool-levels')")
        self.assertEqual(json.loads(kept)["without-recheck"], level["par"])
        self.assertIn(f"Done in {level['par']} steps",
                      self.text_of('#levellist li[data-level="without-recheck"]'))
        self.assertIn("level=without-recheck", self.wait("location.hash"))
        after = levels[[L["name"] for L in levels].index("without-recheck") + 1]["name"]
        self.browser.find_element(By.ID, "levelnext").click()
        self.wait(f"document.body.dataset.levelready === '{after}'", 60)
        # What was done stays when the page is opened again.
        self.open()
        self.assertIn("Done in", self.text_of('#levellist li[data-level="without-recheck"]'))

    def test_a_session_level_shows_its_session_and_is_won_in_the_frame(self):
        """Made in the page's worker from the program itself: the session as typed, and the
        shortest schedule to the streams the goal names wins at par."""
        self.open("#level=last-word")
        self.wait("document.body.dataset.levelready === 'last-word'", 60)
        level = next(L for L in self.levels() if L["name"] == "last-word")
        self.assertEqual(self.text("levelsession"), level["session"])
        self.browser.switch_to.frame(self.browser.find_element(By.ID, "levelexplorer"))
        self.browser.execute_script("""
            const s = Explorer.follow(Explorer.data.goal.choices).slice(0, arguments[0]);
            Explorer.take(s); Explorer.goTo(s.length);""", level["par"])
        self.assertEqual(self.wait("document.body.dataset.won"), str(level["par"]))
        self.assertEqual(self.text("wontitle"), "You did it")
        # A call's explanation links to its item of GUARD.md, opened in the lab: the
        # console's, as it waits to quit.
        self.browser.execute_script("Explorer.goTo(arguments[0] - 1)", level["par"])
        link = self.browser.find_element(
            By.XPATH, "//a[starts-with(@href, 'GUARD.md#') and contains(., ', step ')]")
        anchor = link.get_attribute("href").split("#")[1]
        link.click()
        self.browser.switch_to.default_content()
        self.wait("document.getElementById('guardmd').open")
        self.assertTrue(self.browser.execute_script(
            "return document.getElementById('guard-' + arguments[0])"
            ".closest('li, h3, h4').contains(document.activeElement)", anchor))

    def pictures(self):
        frame = self.browser.find_element(By.ID, "levelexplorer")
        for width, name in ((1400, "lab-level.png"), (360, "lab-level-narrow.png")):
            self.browser.set_window_size(width, 1000)
            self.browser.switch_to.frame(frame)
            self.browser.execute_script(
                "document.getElementById('goal').scrollIntoView({block: 'start'})")
            self.browser.switch_to.default_content()
            frame.screenshot(str(PICTURES / name))
        self.browser.set_window_size(1400, 1000)

    def text_of(self, css):
        return self.browser.find_element(By.CSS_SELECTOR, css).text

    def test_a_fixing_level_is_done_once_every_check_holds(self):
        """On the workshop's scenes, and one asks its own scene too, where the weak-fairness
        verdicts are excused: its guard fails, the real guard's text mends it."""
        for name, text in (("fix-recheck", "without-recheck"), ("fair-to-both", "writers-first")):
            with self.subTest(level=name):
                self.open(f"#level={name}")
                self.wait(f"document.body.dataset.levelready === '{name}'", 60)
                broken = (SOURCE / f"sim/guards/texts/{text}.guard").read_text(encoding="utf-8")
                self.assertEqual(self.browser.execute_script(
                    "return document.getElementById('guardtext').value"), broken)
                self.check()
                self.assertFalse(self.browser.execute_script("return document.body.dataset.won"))
                self.browser.execute_script("""
                    const area = document.getElementById('guardtext');
                    area.value = arguments[0];
                    area.dispatchEvent(new Event('input'));""", real_guard())
                self.check()
                self.assertEqual(self.browser.execute_script("return document.body.dataset.won"),
                                 name)
                self.assertIn("Fixed: every check holds", self.text("levelnote"))

    def check(self):
        self.browser.execute_script("delete document.body.dataset.checked")
        self.browser.find_element(By.ID, "check").click()
        self.wait("document.body.dataset.checked", 120)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
