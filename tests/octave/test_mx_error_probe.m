% The error table of the C++ MEX function mx_error_probe in GNU Octave.
ostrel_table_module = 'mx_error_probe';
ostrel_table_file = fullfile(fileparts(mfilename('fullpath')), '..', 'platform', 'host', 'matlab', 'data', 'mx_error_probe.txt');
run_case_table;
% The identifiers of mexErrMsgIdAndTxt and mexWarnMsgIdAndTxt reach the
% caller.
try
  mx_error_probe('id-error');
  error('probe:none', 'mexErrMsgIdAndTxt raised no error');
catch e
  assert(strcmp(e.identifier, 'probe:failed'), ['identifier ' e.identifier]);
end
lastwarn('', '');
evalc('mx_error_probe(''id-warning'');');
[text, id] = lastwarn();
assert(strcmp(id, 'probe:warned'), ['warning identifier ' id]);
assert(strcmp(text, 'mx_error_probe: warned 2 times'), ['warning ' text]);
