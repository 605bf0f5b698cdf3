% The current system of the statement tests: a fixed model name.
function s = gcs()
  s = 'ostrel_model';
end
