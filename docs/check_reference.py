#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Every public function of namespace simulation_base in the reference has a
brief, a precondition (\\pre), what it throws (\\throws, or "never throws"
in its text) and its cost (a remark starting "Cost:"), as Doxygen's XML
output shows them. Members documented as a group share the group's text.

    check_reference.py <doxygen xml directory>
"""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def text_of(node):
    return "".join(node.itertext()) if node is not None else ""


def problems_of(member, group_text):
    brief = text_of(member.find("briefdescription")).strip() or group_text
    detail = member.find("detaileddescription")
    sections = {s.get("kind") for s in detail.iter("simplesect")} if detail is not None else set()
    whole = (brief + " " + text_of(detail)).lower()
    remarks = " ".join(text_of(s) for s in detail.iter("simplesect") if s.get("kind") == "remark")
    missing = []
    if not brief:
        missing.append("a brief")
    if "pre" not in sections:
        missing.append("\\pre")
    throws = detail is not None and any(
        p.get("kind") == "exception" for p in detail.iter("parameterlist"))
    if not throws and "never throws" not in whole:
        missing.append("\\throws or 'never throws'")
    if "Cost:" not in remarks:
        missing.append("a 'Cost:' remark")
    return missing


def main(xml_dir):
    xml_dir = Path(xml_dir)
    failures = []
    checked = 0
    for path in sorted(xml_dir.glob("*.xml")):
        for compound in ET.parse(path).getroot().iter("compounddef"):
            name = text_of(compound.find("compoundname"))
            if compound.get("kind") not in ("namespace", "class", "struct"):
                continue
            if not name.startswith("simulation_base") or "::detail" in name:
                continue
            for section in compound.iter("sectiondef"):
                # Members documented together (///@{ ... ///@}) share the text
                # of their group, which the reference shows above them.
                group_text = (text_of(section.find("header")) + " " +
                              text_of(section.find("description"))).strip()
                for member in section.iter("memberdef"):
                    if member.get("kind") != "function" or member.get("prot") != "public":
                        continue
                    where = member.find("location")
                    source = where.get("file", "") if where is not None else ""
                    if "simulation_base/" not in source:
                        continue  # the foundation's headers are not held to this
                    checked += 1
                    missing = problems_of(member, group_text)
                    if missing:
                        failures.append("%s:%s: %s::%s lacks %s" % (
                            source, where.get("line"), name, text_of(member.find("name")),
                            ", ".join(missing)))
    for failure in failures:
        print(failure)
    if checked == 0:
        print("check_reference: no public function found in %s" % xml_dir)
        return 1
    if failures:
        print("check_reference: %d of %d public functions incomplete" % (len(failures), checked))
        return 1
    print("check_reference: %d public functions, each with a brief, \\pre, what it throws and its cost"
          % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
