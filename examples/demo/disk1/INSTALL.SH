#!/bin/sh
# The demo's installation program: the distribution program starts it in its own place
# after a hard disk copy, when the user agrees.
echo
echo "Dervanto Demo Set - installation"
echo
echo "The files of the three disks are in place. A real installation program would"
echo "now set the software up; this one only says that it was started."
echo
