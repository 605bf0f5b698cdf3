% Always fails with the message "probe failure".
function ostrel_probe_fail()
  error('probe failure');
end
