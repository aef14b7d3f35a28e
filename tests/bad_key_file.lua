-- exit 3 --key-file @WORK@/missing.key
-- A key file that is not there (or not 32 private bytes) is a load failure, 3.
error("never runs")
