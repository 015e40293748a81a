#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Every public function of namespace simulation_base in the reference has a
brief, a precondition (\\pre), what it throws (\\throws, or "never throws"
in its text) and its cost (a remark starting "Cost:"), as Doxygen's XML
output shows them. Members documented as a group share the group's text.

A header or a class may state its defaults once, in a paragraph titled
"Defaults" (\\par Defaults) of its description, in place of the same line
in every entry: "no precondition" there stands for the \\pre of an entry
without one, and "noexcept" for the "never throws" of an entry declared
noexcept (the compiler holds the declaration to that). The cost is never a
default: every entry states its own.

    check_reference.py <doxygen xml directory>
"""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def text_of(node):
    return "".join(node.itertext()) if node is not None else ""


def defaults_of(compound):
    """The text of the compound's "Defaults" paragraph, lower-cased, or ""."""
    detail = compound.find("detaileddescription")
    if detail is None:
        return ""
    text = " ".join(text_of(s) for s in detail.iter("simplesect")
                    if s.get("kind") == "par" and text_of(s.find("title")).strip() == "Defaults")
    return " ".join(text.split()).lower()


def problems_of(member, group_text, defaults):
    brief = text_of(member.find("briefdescription")).strip() or group_text
    detail = member.find("detaileddescription")
    sections = {s.get("kind") for s in detail.iter("simplesect")} if detail is not None else set()
    whole = (brief + " " + text_of(detail)).lower()
    remarks = " ".join(text_of(s) for s in detail.iter("simplesect") if s.get("kind") == "remark")
    missing = []
    if not brief:
        missing.append("a brief")
    if "pre" not in sections and "no precondition" not in defaults:
        missing.append("\\pre")
    throws = detail is not None and any(
        p.get("kind") == "exception" for p in detail.iter("parameterlist"))
    declared = member.get("noexcept") == "yes" and "noexcept" in defaults
    if not throws and not declared and "never throws" not in whole:
        missing.append("\\throws or 'never throws'")
    if "Cost:" not in remarks:
        missing.append("a 'Cost:' remark")
    return missing


def main(xml_dir):
    xml_dir = Path(xml_dir)
    failures = []
    checked = 0
    compounds = [c for path in sorted(xml_dir.glob("*.xml"))
                 for c in ET.parse(path).getroot().iter("compounddef")]
    # The defaults of each header (by its path) and of each class (by name).
    file_defaults, class_defaults = {}, {}
    for compound in compounds:
        where = compound.find("location")
        if compound.get("kind") == "file" and where is not None:
            file_defaults[where.get("file", "")] = defaults_of(compound)
        elif compound.get("kind") in ("class", "struct"):
            class_defaults[text_of(compound.find("compoundname"))] = defaults_of(compound)
    for compound in compounds:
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
                # A nested class takes the defaults of the classes around it.
                scopes = name.split("::")
                defaults = " ".join([file_defaults.get(source, "")] + [
                    class_defaults.get("::".join(scopes[:k]), "")
                    for k in range(1, len(scopes) + 1)])
                missing = problems_of(member, group_text, defaults)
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
          " (or its header's defaults)"
          % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
