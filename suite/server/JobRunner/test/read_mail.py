#!/usr/bin/python3
"""Reads a mail file as a mail client would (Python's email package) and
prints what the runner's tests check, one item a line:

  structure: the parts' types, nested in brackets
  subject: the decoded subject
  to: the decoded display name and the address
  message-id: the Message-ID
  text: the plain-text part, decoded, line breaks as \\n
  html: the HTML part, decoded, line breaks as \\n
  attachment: the decoded file name, the size and the bytes in hex"""

import email
import email.policy
import sys


def structure(part):
    if part.is_multipart():
        return "%s[%s]" % (part.get_content_type(),
                           ",".join(structure(p) for p in part.get_payload()))
    return part.get_content_type()


def main():
    with open(sys.argv[1], "rb") as f:
        mail = email.message_from_binary_file(f, policy=email.policy.default)
    print("structure: " + structure(mail))
    print("subject: " + str(mail["Subject"]))
    to = mail["To"].addresses[0]
    print("to: %s <%s>" % (to.display_name, to.addr_spec))
    print("message-id: " + str(mail["Message-ID"]))
    for part in mail.walk():
        if part.is_multipart():
            continue
        if part.get_content_disposition() == "attachment":
            data = part.get_payload(decode=True)
            print("attachment: %s %d %s" % (part.get_filename(), len(data), data.hex()))
        elif part.get_content_type() == "text/plain":
            print("text: " + part.get_content().replace("\n", "\\n"))
        elif part.get_content_type() == "text/html":
            print("html: " + part.get_content().replace("\n", "\\n"))


if __name__ == "__main__":
    main()
